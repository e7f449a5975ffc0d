// process_test.cpp: starting host programs: outcomes, exit status, standard output and the
// environment handed on, signals passed on while waiting.
#include "host/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/signals.h"
#include "host/test_support.h"

namespace {

namespace fs = std::filesystem;

using host::readFile;
using host::TempDirectory;

// Each row pairs a path with the result and status it must give; where nothing could be started,
// the expected status is 0, the default in ProcessOutcome. The program that kills itself with
// SIGTERM counts as finished, with 128 + 15 = 143.
TEST(Process, OutcomesOfStarting) {
    TempDirectory dir;
    struct Case {
        std::string path;
        host::StartResult result;
        int status;
    } cases[] = {
        {dir.putProgram("seven", "#!/bin/sh\nexit 7\n"), host::StartResult::finished, 7},
        {dir.putProgram("killed", "#!/bin/sh\nkill -TERM $$\n"), host::StartResult::finished,
         128 + 15},
        {(dir.path / "missing").string(), host::StartResult::notFound, 0},
        {dir.putProgram("text", "not a program\n"), host::StartResult::notProgram, 0},
        {dir.put("unexecutable", "#!/bin/sh\n"), host::StartResult::notProgram, 0},
        {dir.path.string(), host::StartResult::notProgram, 0},  // a directory
    };
    for (const Case& c : cases) {
        host::ProcessOutcome outcome = host::startAndWait({c.path, {}, -1});
        EXPECT_EQ(outcome.result, c.result) << c.path;
        EXPECT_EQ(outcome.exitStatus, c.status) << c.path;
    }
}

// The script's printf reuses its format for each argument, so the brackets show where one ends:
// two arguments and the variable must give exactly three groups. The double spaces, > and $$$ come
// through intact only if no shell parses the arguments on the way.
TEST(Process, ArgumentsEnvironmentAndOutputArePassed) {
    TempDirectory dir;
    std::string script =
        dir.putProgram("show", "#!/bin/sh\nprintf '[%s]' \"$@\" \"$PROCESS_MARK\"\n");
    std::string output = (dir.path / "out").string();
    // Close-on-exec shuts this descriptor in the program, so the text reaches the file only if it
    // was made the program's standard output.
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // A request has no field for the environment, so the variable is set in this process and
    // removed again after the run.
    setenv("PROCESS_MARK", "m  k", 1);
    host::ProcessOutcome outcome = host::startAndWait({script, {"/C", "a  b >C:\\X.$$$"}, fd});
    unsetenv("PROCESS_MARK");
    close(fd);
    EXPECT_EQ(outcome.result, host::StartResult::finished);
    EXPECT_EQ(readFile(output), "[/C][a  b >C:\\X.$$$][m  k]");
}

TEST(Process, StartedWithoutWaitingAndReapedOnce) {
    TempDirectory dir;
    std::string go = (dir.path / "go").string();
    // The program runs until the test lets it end.
    std::string script = dir.putProgram(
        "wait", "#!/bin/sh\nwhile [ ! -e " + go + " ]; do sleep 0.01; done\nexit 5\n");
    host::StartedProcess started = host::startProcess({script, {}, -1});
    ASSERT_GT(started.pid, 0);
    int status = -1;
    // The script cannot leave its loop before the go file exists, so this answer does not depend
    // on timing.
    EXPECT_FALSE(host::processEnded(started.pid, status));
    std::ofstream(go) << "";
    EXPECT_EQ(host::waitForProcess(started.pid), 5);
    host::StartedProcess missing = host::startProcess({(dir.path / "none").string(), {}, -1});
    EXPECT_EQ(missing.pid, -1);
    EXPECT_EQ(missing.failure, host::StartResult::notFound);
    started = host::startProcess({dir.putProgram("quick", "#!/bin/sh\nexit 3\n"), {}, -1});
    // Polls for up to 500 x 10 ms, about 5 seconds. The loop has to stop at the first true,
    // because that call reaps the process and the pid is no longer ours to ask about.
    for (int i = 0; i < 500 && !host::processEnded(started.pid, status); ++i) usleep(10000);
    EXPECT_EQ(status, 3);
}

// In a child process of its own, since the signal handlers and their flags stay for the
// process: SIGTERM, SIGHUP and SIGINT sent to us while we wait reach the program, which
// decides how it ends (a program never reached ends by itself after a few seconds).
TEST(Process, SignalsArePassedOnWhileWaiting) {
    TempDirectory dir;
    std::string ready = (dir.path / "ready").string();
    std::string got = (dir.path / "got").string();
    // The ready file is written only after the trap is set, so a signal sent once it exists cannot
    // arrive too early. Status 5 means the trap ran; 9 means that all 300 sleeps of 0.01 s passed
    // without a signal.
    std::string script = dir.putProgram(
        "trapping",
        "#!/bin/sh\ntrap 'echo $1 > " + got + "; exit 5' $1\necho > " + ready +
            "\ni=0\nwhile [ $i -lt 300 ]; do sleep 0.01; i=$((i + 1)); done\nexit 9\n");
    for (const char* name : {"TERM", "HUP", "INT"}) {
        // A ready file left by the previous pass would let the sender fire before the new program
        // has set its trap.
        std::filesystem::remove(ready);
        pid_t tester = fork();
        ASSERT_GE(tester, 0);
        if (tester == 0) {
            // Installed before the sender starts; under the default action the signal would end
            // this child instead of being passed on.
            host::installSignalHandlers();
            pid_t self = getpid();
            int signal = std::string(name) == "TERM" ? SIGTERM
                         : std::string(name) == "HUP" ? SIGHUP : SIGINT;
            // startAndWait blocks this thread, so the signal has to come from another one.
            std::thread sender([&] {
                while (!std::filesystem::exists(ready)) usleep(5000);
                // Sent to this process alone, not to its group: the program can get it only by its
                // being passed on.
                kill(self, signal);
            });
            host::ProcessOutcome outcome = host::startAndWait({script, {name}, -1, true});
            sender.join();
            // Ends the child here, so that it neither goes on with the loop nor returns into the
            // test runner; the status carries the program's result to the parent.
            std::_Exit(outcome.exitStatus);
        }
        int status = 0;
        waitpid(tester, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << name;
        EXPECT_EQ(WEXITSTATUS(status), 5) << name;
        EXPECT_EQ(readFile(got), std::string(name) + "\n");
    }
}

TEST(Process, ErrnoMapping) {
    EXPECT_EQ(host::startResultOf(ENOENT), host::StartResult::notFound);
    EXPECT_EQ(host::startResultOf(ENOMEM), host::StartResult::noMemory);
    EXPECT_EQ(host::startResultOf(EAGAIN), host::StartResult::noMemory);
    EXPECT_EQ(host::startResultOf(EACCES), host::StartResult::notProgram);
    EXPECT_EQ(host::startResultOf(ENOEXEC), host::StartResult::notProgram);
}

TEST(Process, FindsProgramsOnPath) {
    TempDirectory dir;
    dir.putProgram("tool", "#!/bin/sh\n");
    dir.put("data", "x");
    std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The missing directory comes first, so the search has to go on past an entry that holds
    // nothing.
    setenv("PATH", ("/nonexistent:" + dir.path.string()).c_str(), 1);
    EXPECT_EQ(host::findOnPath("tool"), (dir.path / "tool").string());
    // The file is there but not executable, which counts as not found.
    EXPECT_EQ(host::findOnPath("data"), "");
    EXPECT_EQ(host::findOnPath("absent"), "");
    EXPECT_EQ(host::findCompanion("tool"), (dir.path / "tool").string());
    setenv("PATH", saved.c_str(), 1);
}

// A directory left empty in PATH (at its start, its end or between two colons) is the
// current directory, as the shells take it.
TEST(Process, AnEmptyPathEntryIsTheCurrentDirectory) {
    host::TempDirectory dir("path");
    std::string tool = dir.put("tool", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    std::string savedDirectory = fs::current_path().string();
    // The current directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    fs::current_path(dir.path);
    for (const char* path : {"/nonexistent::/also-nonexistent", ":/nonexistent", "/nonexistent:"}) {
        setenv("PATH", path, 1);
        EXPECT_EQ(host::findOnPath("tool"), "./tool") << path;
    }
    // With no empty entry the tool is not found, although it still lies in the current directory.
    setenv("PATH", "/nonexistent:/also-nonexistent", 1);
    EXPECT_EQ(host::findOnPath("tool"), "");
    fs::current_path(savedDirectory);
    setenv("PATH", savedPath.c_str(), 1);
}

// The console ignores SIGPIPE and handles the terminating signals itself; a program it starts
// gets all of them at their defaults, and none blocked.
TEST(Process, StartedProgramsIgnoreNoSignalOfOurs) {
    // An exec resets handled signals to their defaults but keeps ignored and blocked ones as they
    // are, so those two masks are what the program reports.
    host::installSignalHandlers();
    host::TempDirectory dir("signals");
    std::string status = dir.at("status");
    int out = open(status.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    host::ProcessOutcome outcome = host::startAndWait(
        {"/bin/sh", {"-c", "grep -E '^Sig(Ign|Blk):' /proc/self/status"}, out, false});
    close(out);
    ASSERT_EQ(outcome.result, host::StartResult::finished);
    std::istringstream lines(readFile(status));
    std::string name, mask;
    int seen = 0;
    while (lines >> name >> mask) {
        // The masks in /proc are hexadecimal, with signal n at bit n - 1: SIGPIPE, 13, would show
        // as 0x1000.
        unsigned long long bits = std::stoull(mask, nullptr, 16);
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM})
            EXPECT_EQ(bits >> (signal - 1) & 1, 0u) << name << " signal " << signal;
        ++seen;
    }
    // Both lines must have been read; with empty output the loop would check nothing and the test
    // would still pass.
    EXPECT_EQ(seen, 2);
}

}  // namespace
