// signals.cpp: the handlers only set a flag and write one byte to a pipe, whose read end the
// keyboard wait polls; everything else happens in the program's own flow. SIGPIPE is ignored,
// so that a closed output pipe is a write error instead of a silent death.
#include "host/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace host {
namespace {

volatile std::sig_atomic_t breakRequested = 0;
volatile std::sig_atomic_t endRequested = 0;
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t continued = 0;
std::atomic<unsigned> arrived{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "set from a signal handler");
int wakeRead = -1;
int wakeWrite = -1;
bool installed = false;

void wake() {
    int saved = errno;
    char byte = 1;
    // A full pipe already wakes the reader; losing this byte loses nothing.
    [[maybe_unused]] ssize_t n = write(wakeWrite, &byte, 1);
    errno = saved;
}

void onBreak(int signal) {
    arrived.fetch_or(1u << signal);
    breakRequested = 1;
    wake();
}

void onEnd(int signal) {
    arrived.fetch_or(1u << signal);
    endRequested = 1;
    wake();
}

void onStop(int) {
    stopRequested = 1;
    wake();
}

void onContinue(int) {
    continued = 1;
    wake();
}

void handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep file and port operations free of EINTR; the keyboard wait sees
    // the pipe instead.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void installSignalHandlers() {
    if (installed) return;
    installed = true;
    // Without a pipe the flags are still set; the keyboard then notices them at its next look.
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    handle(SIGINT, onBreak);
    handle(SIGTERM, onEnd);
    handle(SIGHUP, onEnd);
    std::signal(SIGPIPE, SIG_IGN);
}

int signalWakeFd() { return wakeRead; }

void drainSignalWake() {
    char bytes[64];
    while (wakeRead >= 0 && read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

void wakeKeyboardWait() {
    if (wakeWrite >= 0) wake();
}

bool takeBreakRequest() {
    if (breakRequested == 0) return false;
    breakRequested = 0;
    return true;
}

bool breakPending() { return breakRequested != 0; }

bool terminateRequested() { return endRequested != 0; }

unsigned takeArrivedSignals() { return arrived.exchange(0); }

void catchStops() {
    installSignalHandlers();
    handle(SIGTSTP, onStop);
    handle(SIGCONT, onContinue);
}

void releaseStops() {
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    stopRequested = 0;
    continued = 0;
}

bool takeStopRequest() {
    if (stopRequested == 0) return false;
    stopRequested = 0;
    return true;
}

bool takeContinued() {
    if (continued == 0) return false;
    continued = 0;
    return true;
}

// The default action for the moment of the stop; in an orphaned process group, which no
// shell would ever continue, the system ignores it and the program goes on.
void stopProcess() {
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

SignalsHeld::SignalsHeld() {
    sigset_t ending = endingSignalSet();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    for (int signal : endingSignals) {
        if (sigismember(&before, signal) == 1) heldBefore |= 1u << signal;
    }
}

SignalsHeld::~SignalsHeld() {
    sigset_t release;
    sigemptyset(&release);
    for (int signal : endingSignals) {
        if ((heldBefore & (1u << signal)) == 0) sigaddset(&release, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

}  // namespace host
