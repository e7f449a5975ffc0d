// Tests of the host's keyboard reader on a pipe and on a pseudo-terminal: the events it hands
// out, the terminal modes it sets and restores, and the signals that become events.
#include "host/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/keycodes.h"
#include "host/signals.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto ext = extendedKeyText;

void send(int fd, std::string_view bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The kind of the next event, waiting at most timeoutMs; none when nothing came.
std::optional<KeyEventKind> nextKind(int timeoutMs = -1) {
    std::optional<KeyEvent> e = nextKeyEvent(timeoutMs);
    if (!e) return std::nullopt;
    return e->kind;
}

std::string nextKey() {
    std::optional<KeyEvent> e = nextKeyEvent(-1);
    EXPECT_TRUE(e && e->kind == KeyEventKind::key);
    return e ? e->key : "";
}

class KeyboardReader : public testing::Test {
protected:
    int readEnd = -1;
    int writeEnd = -1;

    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    void TearDown() override {
        stopKeyboard();
        if (readEnd >= 0) close(readEnd);
        if (writeEnd >= 0) close(writeEnd);
    }
    void closeWriter() {
        close(writeEnd);
        writeEnd = -1;
    }
};

TEST_F(KeyboardReader, PipeBytesBecomeKeysUntilTheEnd) {
    startKeyboard(readEnd);
    send(writeEnd, "1\x1b[A\r\x1b");
    closeWriter();
    EXPECT_EQ(nextKey(), "1");
    EXPECT_EQ(nextKey(), ext(scan::up));
    EXPECT_EQ(nextKey(), "\r");
    EXPECT_EQ(nextKey(), "\x1b");  // the end of input settles the lone Escape at once
    EXPECT_EQ(nextKind(), KeyEventKind::endOfInput);
    EXPECT_EQ(nextKind(), KeyEventKind::endOfInput);
    EXPECT_EQ(nextKind(0), KeyEventKind::endOfInput);
}

TEST_F(KeyboardReader, ScriptLinesEndInLfOrCrLfAsOneEnter) {
    startKeyboard(readEnd);
    send(writeEnd, "a\nb\r\nc\rd\n\ne\r");
    for (const char* expected : {"a", "\r", "b", "\r", "c", "\r", "d", "\r", "\r", "e", "\r"})
        EXPECT_EQ(nextKey(), expected);
    send(writeEnd, "\nf\n");  // the LF of a CR LF that two reads split
    EXPECT_EQ(nextKey(), "f");
    EXPECT_EQ(nextKey(), "\r");
    closeWriter();
    EXPECT_EQ(nextKind(), KeyEventKind::endOfInput);
}

TEST_F(KeyboardReader, LoneEscapeBecomesAKeyAfterAPause) {
    startKeyboard(readEnd);
    EXPECT_EQ(nextKind(0), std::nullopt);
    send(writeEnd, "\x1b");
    auto start = Clock::now();
    EXPECT_EQ(nextKey(), "\x1b");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(25));  // it waited for more
    send(writeEnd, "x\x1bOQ");
    EXPECT_EQ(nextKey(), "x");
    EXPECT_EQ(nextKey(), ext(scan::f2));
}

TEST(EscapeDelay, MillisecondsAsCursesTakesThem) {
    const struct {
        const char* value;
        int ms;
    } cases[] = {
        {nullptr, defaultEscapeDelayMs}, {"", defaultEscapeDelayMs},
        {"250", 250},                    {"0", 0},
        {"5000", 5000},                  {"5001", 5000},  // held to the longest
        {"99999999999999999999999", 5000},
        {"abc", defaultEscapeDelayMs},   {"-5", defaultEscapeDelayMs},
        {"12ms", defaultEscapeDelayMs},  {" 50", defaultEscapeDelayMs},
        {"1.5", defaultEscapeDelayMs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeDelayMs(c.value), c.ms) << (c.value ? c.value : "(unset)");
}

// A key sequence whose bytes come apart on the way: Left, split after its Escape by gapMs.
std::vector<std::string> splitLeftKey(int readEnd, int writeEnd, const char* escDelay, int gapMs) {
    if (escDelay) setenv("ESCDELAY", escDelay, 1);
    else unsetenv("ESCDELAY");
    startKeyboard(readEnd);
    unsetenv("ESCDELAY");
    std::thread writer([=] {
        send(writeEnd, "\x1b");
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        send(writeEnd, "[Dx");
    });
    std::vector<std::string> keys;
    while (keys.empty() || keys.back() != "x") keys.push_back(nextKey());
    writer.join();
    return keys;
}

TEST_F(KeyboardReader, EscapeDelayHoldsASplitSequenceTogether) {
    using Keys = std::vector<std::string>;
    const char* saved = std::getenv("ESCDELAY");
    std::string savedValue = saved ? saved : "";
    // The default outlasts a gap that a slow link makes.
    EXPECT_EQ(splitLeftKey(readEnd, writeEnd, nullptr, 50), (Keys{ext(scan::left), "x"}));
    EXPECT_EQ(splitLeftKey(readEnd, writeEnd, "1000", 300), (Keys{ext(scan::left), "x"}));
    // A delay shorter than the gap: Escape, then the rest typed as text.
    EXPECT_EQ(splitLeftKey(readEnd, writeEnd, "10", 150), (Keys{"\x1b", "[", "D", "x"}));
    if (saved) setenv("ESCDELAY", savedValue.c_str(), 1);
}

// On a pipe the keys are a script, not keys typed ahead by mistake: a discard keeps them.
TEST_F(KeyboardReader, ADiscardKeepsTheKeysOfAScript) {
    startKeyboard(readEnd);
    send(writeEnd, "ab");
    closeWriter();
    EXPECT_EQ(nextKey(), "a");
    discardTypeAhead();
    EXPECT_EQ(nextKey(), "b");
    EXPECT_EQ(nextKind(), KeyEventKind::endOfInput);
}

TEST_F(KeyboardReader, SigintIsACtrlBreakAheadOfTheKeys) {
    startKeyboard(readEnd);
    raise(SIGINT);
    EXPECT_EQ(nextKind(), KeyEventKind::ctrlBreak);
    raise(SIGINT);
    send(writeEnd, "k");
    EXPECT_EQ(nextKind(), KeyEventKind::ctrlBreak);
    EXPECT_EQ(nextKey(), "k");
    EXPECT_EQ(nextKind(0), std::nullopt);
}

TEST_F(KeyboardReader, TerminatingSignalsEndTheProgram) {
    for (int signal : {SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                startKeyboard(readEnd);
                raise(signal);
                bool ended = nextKind(0) == KeyEventKind::terminate &&
                             nextKind(-1) == KeyEventKind::terminate;
                std::_Exit(ended && terminateRequested() ? 7 : 1);
            },
            testing::ExitedWithCode(7), "")
            << signal;
    }
}

TEST_F(KeyboardReader, ClosedOutputPipeIsAWriteErrorNotDeath) {
    installSignalHandlers();
    closeWriter();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
}

// A pseudo-terminal standing in for the user's terminal.
class KeyboardTerminal : public testing::Test {
protected:
    int master = -1;
    int slave = -1;

    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
    }
    void TearDown() override {
        stopKeyboard();
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    termios settings() const {
        termios t{};
        EXPECT_EQ(tcgetattr(slave, &t), 0);
        return t;
    }
    bool masterHasOutput(int waitMs) const {
        pollfd p{master, POLLIN, 0};
        return poll(&p, 1, waitMs) > 0;
    }
};

TEST_F(KeyboardTerminal, RawModeDeliversKeysUnechoedAndIsRestored) {
    termios before = settings();
    ASSERT_TRUE(before.c_lflag & ICANON);
    startKeyboard(slave);
    termios raw = settings();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(raw.c_oflag, before.c_oflag);  // output is the screen's business

    send(master, "\x03\r\x7f\x13\x1bOP\x1b[1;5D\x1b" "a");
    for (const std::string& expected :
         {std::string("\x03"), std::string("\r"), std::string("\b"), std::string("\x13"),
          ext(scan::f1), ext(scan::ctrlLeft), ext(scan::altA)})
        EXPECT_EQ(nextKey(), expected);
    EXPECT_FALSE(masterHasOutput(20));  // nothing echoed

    stopKeyboard();
    termios after = settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    stopKeyboard();  // a second time changes nothing
    EXPECT_EQ(settings().c_lflag, before.c_lflag);
}

TEST_F(KeyboardTerminal, CtrlJIsAKeyOfItsOwn) {
    startKeyboard(slave);
    send(master, "\n\r\nx");  // what a script's line ends become does not apply here
    for (const char* expected : {"\n", "\r", "\n", "x"}) EXPECT_EQ(nextKey(), expected);
}

TEST_F(KeyboardTerminal, CursorPlaceAnswerIsTakenOutOfTheTypeAhead) {
    startKeyboard(slave);
    // The terminal's side: the query, then keys typed, the answer (row 12, column 40) and
    // keys typed after it.
    std::thread terminal([&] {
        char query[16] = {};
        EXPECT_EQ(read(master, query, sizeof query), 4);
        EXPECT_STREQ(query, "\x1b[6n");
        send(master, "a\x1b[A\x1b[12;40Rb\x1b");
    });
    std::optional<TerminalPlace> place = askCursorPlace(slave, 2000);
    terminal.join();
    ASSERT_TRUE(place);
    EXPECT_EQ(place->row, 12);
    EXPECT_EQ(place->column, 40);
    for (const std::string& expected :
         {std::string("a"), ext(scan::up), std::string("b"), std::string("\x1b")})
        EXPECT_EQ(nextKey(), expected);
}

TEST_F(KeyboardTerminal, KeysAlreadyWaitingMeanNoQuestion) {
    startKeyboard(slave);
    send(master, "xy");  // typed before the program asked: perhaps for the shell after it
    usleep(20000);
    EXPECT_FALSE(askCursorPlace(slave, 2000));
    EXPECT_FALSE(masterHasOutput(0));  // nothing was asked
    stopKeyboard();
    char typed[4] = {};
    EXPECT_EQ(read(slave, typed, sizeof typed), 2);  // and nothing read: they stay the shell's
    EXPECT_STREQ(typed, "xy");
}

TEST_F(KeyboardTerminal, NoAnswerInTimeLeavesTheKeysAndALateAnswerIsNoKey) {
    startKeyboard(slave);
    auto start = Clock::now();
    EXPECT_FALSE(askCursorPlace(slave, 100));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
    // Row 1, column 2 reads like Shift-F3 (CSI 1;2R); owed, it is the answer.
    send(master, "x\x1b[1;2Rz\x1b[1;2R");
    for (const std::string& expected : {std::string("x"), std::string("z"), ext(scan::shiftF3)})
        EXPECT_EQ(nextKey(), expected);
}

TEST_F(KeyboardTerminal, AnAnswerStillOwedIsTakenOutBeforeTheTerminalIsHandedOn) {
    for (bool suspending : {true, false}) {
        startKeyboard(slave);
        EXPECT_FALSE(askCursorPlace(slave, 50));
        std::thread terminal([&] {
            usleep(100000);  // later than the program waited at first
            send(master, "\x1b[5;7R");
        });
        if (suspending) suspendKeyboard(); else stopKeyboard();
        terminal.join();
        EXPECT_TRUE(settings().c_lflag & ICANON) << suspending;  // handed on
        termios t = settings();
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // to read what the shell would get
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(slave, TCSANOW, &t);
        char left[16] = {};
        EXPECT_EQ(read(slave, left, sizeof left), 0) << suspending << ": " << left;
        t.c_lflag |= ICANON;
        tcsetattr(slave, TCSANOW, &t);
        stopKeyboard();
    }
}

TEST_F(KeyboardTerminal, TypeAheadIsDiscardedAndAHangupEndsInput) {
    startKeyboard(slave);
    send(master, "abc");
    EXPECT_EQ(nextKey(), "a");
    raise(SIGINT);  // a Ctrl-Break typed ahead goes with the keys
    discardTypeAhead();
    send(master, "\x1b");
    EXPECT_EQ(nextKey(), "\x1b");
    EXPECT_EQ(nextKind(0), std::nullopt);
    close(master);
    master = -1;
    EXPECT_EQ(nextKind(), KeyEventKind::endOfInput);
}

}  // namespace
}  // namespace host
