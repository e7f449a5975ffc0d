// process.cpp: posix_spawn and waitpid. The child starts with the default disposition of
// the signals that the console catches or ignores and with no signal blocked, so a program
// run from ours behaves as one run from a shell. A wait that passes signals on sleeps on a
// process descriptor of the child and on the signal handlers' wake pipe together.
#include "host/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "host/signals.h"

extern char** environ;

namespace host {
namespace {

std::string directoryOfOwnExecutable() {
    std::string buffer(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    std::size_t slash = buffer.rfind('/');
    return slash == std::string::npos ? std::string() : buffer.substr(0, slash);
}

// Signals the console changes for itself, put back to their defaults in the child.
void setChildSignals(posix_spawnattr_t& attributes) {
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGQUIT, SIGCHLD, SIGTSTP, SIGCONT}) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

int statusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

// A stop asked for stops the program and ours together, as a shell's job; the terminal is
// the program's meanwhile, so there is nothing to hand back first.
void passArrivedSignalsOn(int pid) {
    unsigned arrived = takeArrivedSignals();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (arrived & (1u << signal)) kill(pid, signal);
    }
    if (takeStopRequest()) {
        kill(pid, SIGTSTP);
        stopProcess();
        kill(pid, SIGCONT);
    }
}

// Sleeps until the program has ended or a signal has arrived. Without a process descriptor
// (kernels before 5.3) or a wake pipe, it looks again every few milliseconds.
void sleepOnProcess(int processFd) {
    int wakeFd = signalWakeFd();
    if (processFd >= 0 && wakeFd >= 0) {
        pollfd fds[2] = {{processFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) drainSignalWake();
        return;
    }
    timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);  // a signal cuts it short
}

// A signal that comes between the look at the arrived signals and the sleep finds the wake
// pipe, so the sleep ends at once and the signal goes on at the next round.
int waitPassingSignalsOn(int pid) {
#ifdef SYS_pidfd_open
    int processFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    int processFd = -1;
#endif
    int exitStatus = 255;
    while (true) {
        passArrivedSignalsOn(pid);
        if (processEnded(pid, exitStatus)) break;
        sleepOnProcess(processFd);
    }
    if (processFd >= 0) close(processFd);
    return exitStatus;
}

}  // namespace

StartResult startResultOf(int errorCode) {
    switch (errorCode) {
        case ENOENT: return StartResult::notFound;
        case ENOMEM:
        case EAGAIN: return StartResult::noMemory;
        default: return StartResult::notProgram;
    }
}

StartedProcess startProcess(const ProcessRequest& request) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.path.c_str()));
    for (const std::string& arg : request.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return {-1, StartResult::noMemory};
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return {-1, StartResult::noMemory};
    }
    if (request.stdoutFd >= 0 && request.stdoutFd != STDOUT_FILENO) {
        posix_spawn_file_actions_adddup2(&actions, request.stdoutFd, STDOUT_FILENO);
    }
    setChildSignals(attributes);

    pid_t child = 0;
    int error = posix_spawn(&child, request.path.c_str(), &actions, &attributes, argv.data(),
                            environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return {-1, startResultOf(error), error};
    return {child, StartResult::finished};
}

bool processEnded(int pid, int& exitStatus) {
    int status = 0;
    pid_t ended = 0;
    do {
        ended = waitpid(pid, &status, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    if (ended == 0) return false;
    exitStatus = ended < 0 ? 255 : statusOf(status);
    return true;
}

int waitForProcess(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 255;
    }
    return statusOf(status);
}

ProcessOutcome startAndWait(const ProcessRequest& request) {
    StartedProcess started = startProcess(request);
    if (started.pid < 0) return {started.failure, 0, started.systemError};
    int exitStatus = request.passSignalsOn ? waitPassingSignalsOn(started.pid)
                                           : waitForProcess(started.pid);
    return {StartResult::finished, exitStatus};
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

void requestEnd(int pid) { kill(pid, SIGTERM); }

void forceEnd(int pid) { kill(pid, SIGKILL); }

std::string findOnPath(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t colon = rest.find(':');
        std::string directory(rest.substr(0, colon));
        std::string candidate = (directory.empty() ? std::string(".") : directory) + "/";
        candidate += name;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

std::string findCompanion(std::string_view name) {
    std::string directory = directoryOfOwnExecutable();
    if (!directory.empty()) {
        std::string beside = directory + "/" + std::string(name);
        if (isExecutableFile(beside)) return beside;
    }
    return findOnPath(name);
}

}  // namespace host
