// keyboard.cpp: the keyboard device on a file descriptor. A terminal is put in raw mode; the
// bytes, whatever their source, go through the key decoder. The wait is poll(2) on the input
// and on the signal wake pipe, so that waiting costs no processor time and a key or a signal
// ends it at once. An Escape with nothing after it becomes the Escape key once no byte has
// followed for the escape delay (ESCDELAY), or at once when the input has ended.
#include "host/keyboard.h"

#include "host/fdio.h"
#include "host/keydecoder.h"
#include "host/signals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t readChunk = 4096;

// An answer to the cursor query that has not come by the time the terminal goes back to the
// shell (or to another program) is waited for until this long after the query, so that it
// is taken out here instead of arriving there as typed text.
constexpr std::chrono::milliseconds lateAnswerWait{500};

struct Reader {
    int fd = -1;
    bool utf8 = false;
    bool terminal = false;
    bool ended = false;
    bool afterCr = false;  // the last byte read from a pipe or file was a CR
    std::chrono::milliseconds escapeDelay{defaultEscapeDelayMs};
    bool reportOwed = false;  // a cursor position query has not been answered yet
    Clock::time_point lastAnswerAwaited{};  // how long an owed answer is waited for at the end
    std::string pending;  // bytes read and not yet decoded
    Clock::time_point lastArrival{};
    std::function<void()> onWake;
};
Reader reader;

struct SavedSettings {
    int fd;
    termios settings;
};
std::optional<SavedSettings> saved;

// Raw mode touches only how input is read; output settings belong to the screen.
void enterRawMode(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    saved = SavedSettings{fd, t};
    // Input: CR stays CR and NL stays NL; Ctrl-S and Ctrl-Q are keys, not flow control; a line
    // break is no signal; nothing is marked, stripped to seven bits or dropped.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
    // Local: no echo; no line editing, so each key is readable at once; no signals from
    // Ctrl-C, Ctrl-Z or Ctrl-\ (Ctrl-C is the character 3); no Ctrl-V quoting.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there; waiting is poll's business.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // TCSANOW: keys typed while the program started are kept.
    tcsetattr(fd, TCSANOW, &t);
}

// Puts back what enterRawMode changed, leaving whatever the screen set meanwhile.
void leaveRawMode() {
    if (!saved) return;
    termios t{};
    if (tcgetattr(saved->fd, &t) == 0) {
        t.c_iflag = saved->settings.c_iflag;
        t.c_lflag = saved->settings.c_lflag;
        t.c_cc[VMIN] = saved->settings.c_cc[VMIN];
        t.c_cc[VTIME] = saved->settings.c_cc[VTIME];
        tcsetattr(saved->fd, TCSANOW, &t);
    }
    saved.reset();
}

bool escapeTimedOut() { return Clock::now() - reader.lastArrival >= reader.escapeDelay; }

// Takes the first answer to the cursor position query out of the bytes already read. Only
// the form of an answer is looked for: the key sequences that share it (F3 with a modifier
// is CSI 1 ; m R) are taken for the answer while one is owed.
std::optional<CursorReport> takeCursorReport() {
    for (std::size_t at = reader.pending.find('\x1b'); at != std::string::npos;
         at = reader.pending.find('\x1b', at + 1)) {
        if (auto report = cursorReportAt(std::string_view(reader.pending).substr(at))) {
            reader.pending.erase(at, report->length);
            reader.reportOwed = false;
            return report;
        }
    }
    return std::nullopt;
}

// The next key among the bytes already read, dropping what makes no key.
std::optional<std::string> takeDecodedKey() {
    while (!reader.pending.empty()) {
        // A late answer to the cursor query is no key.
        if (reader.reportOwed && cursorReportAt(reader.pending)) {
            takeCursorReport();
            continue;
        }
        bool final = reader.ended || escapeTimedOut();
        DecodedKey d = decodeKey(reader.pending, {reader.utf8, final});
        if (d.outcome == DecodeOutcome::needMore) return std::nullopt;
        reader.pending.erase(0, d.used);
        if (d.outcome == DecodeOutcome::key) return d.key;
    }
    return std::nullopt;
}

void readInput() {
    char bytes[readChunk];
    ssize_t n = read(reader.fd, bytes, sizeof bytes);
    if (n > 0) {
        std::string arrived(bytes, static_cast<std::size_t>(n));
        // A script's lines end in LF or CR LF; on a terminal Enter is CR and Ctrl-J stays LF.
        if (!reader.terminal) scriptLineEnds(arrived, reader.afterCr);
        reader.pending += arrived;
        reader.lastArrival = Clock::now();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The end of a pipe or file; EIO from a terminal that has gone away.
        reader.ended = true;
    }
}

// Sleeps in the kernel until input or a signal arrives, or waitMs (-1: for ever) has passed.
void waitForInput(int waitMs) {
    pollfd fds[2] = {{reader.fd, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
    nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    if (poll(fds, count, waitMs) <= 0) return;
    if (count == 2 && (fds[1].revents & POLLIN)) drainSignalWake();
    if (fds[0].revents & POLLNVAL) reader.ended = true;
    else if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readInput();
}

// Milliseconds from now to until, rounded up so that a wait never ends just short of it.
int millisecondsUntil(Clock::time_point until, Clock::time_point now) {
    if (until == Clock::time_point::max()) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

std::optional<KeyEvent> nextEvent(int timeoutMs) {
    Clock::time_point deadline = timeoutMs < 0 ? Clock::time_point::max()
                                               : Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool looked = false;  // even without waiting, what has arrived is read once
    for (;;) {
        // A resize interrupts the wait; the waiting screen is drawn again at once.
        if (reader.onWake) reader.onWake();
        if (terminateRequested()) return KeyEvent{KeyEventKind::terminate, {}};
        if (takeBreakRequest()) return KeyEvent{KeyEventKind::ctrlBreak, {}};
        if (auto key = takeDecodedKey()) return KeyEvent{KeyEventKind::key, *key};
        if (reader.ended) return KeyEvent{KeyEventKind::endOfInput, {}};
        Clock::time_point now = Clock::now();
        if (now >= deadline && looked) return std::nullopt;
        Clock::time_point until = deadline;
        if (!reader.pending.empty()) until = std::min(until, reader.lastArrival + reader.escapeDelay);
        waitForInput(millisecondsUntil(std::max(until, now), now));
        looked = true;
    }
}

// Whether a key waits: bytes already read, or bytes in the input not read yet.
bool keysWaiting() {
    if (!reader.pending.empty()) return true;
    pollfd input{reader.fd, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

// Takes an owed answer out of the input before the terminal is handed on, waiting for it
// until lateAnswerWait after the query; the keys read meanwhile stay typed ahead.
void takeLateAnswer() {
    while (reader.reportOwed && saved && !reader.ended && !terminateRequested()) {
        if (takeCursorReport()) return;
        Clock::time_point now = Clock::now();
        if (now >= reader.lastAnswerAwaited) return;
        waitForInput(millisecondsUntil(reader.lastAnswerAwaited, now));
    }
}

// Keys typed ahead on a terminal; a pipe or file has no type-ahead, its bytes are the script.
// A Ctrl-Break not yet taken sits in the buffer like a key and goes with them.
void discardInput() {
    takeBreakRequest();
    if (!reader.terminal) return;
    tcflush(reader.fd, TCIFLUSH);
    reader.pending.clear();
}

}  // namespace

void startKeyboard(int fd, std::function<void()> onWake) {
    installSignalHandlers();
    stopKeyboard();
    reader = Reader{};
    reader.fd = fd;
    reader.onWake = std::move(onWake);
    reader.utf8 = localeUsesUtf8();
    reader.escapeDelay = std::chrono::milliseconds(escapeDelayMs(std::getenv("ESCDELAY")));
    reader.terminal = isatty(fd) != 0;
    reader.ended = fcntl(fd, F_GETFD) == -1;  // no input at all
    if (reader.terminal) enterRawMode(fd);
    static bool restoreAtExit = (std::atexit(stopKeyboard), true);
    (void)restoreAtExit;
}

int escapeDelayMs(const char* value) {
    if (value == nullptr || *value == '\0') return defaultEscapeDelayMs;
    long ms = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return defaultEscapeDelayMs;
        ms = std::min<long>(ms * 10 + (*c - '0'), longestEscapeDelayMs);
    }
    return static_cast<int>(ms);
}

std::optional<KeyEvent> nextKeyEvent(int timeoutMs) { return nextEvent(timeoutMs); }

std::optional<TerminalPlace> askCursorPlace(int outputFd, int waitMs) {
    // Keys typed before the program started are the shell's as much as ours: no answer is
    // read in among them.
    if (!reader.terminal || reader.ended || keysWaiting()) return std::nullopt;
    if (writeAll(outputFd, cursorPositionQuery) != 0) return std::nullopt;
    reader.reportOwed = true;
    Clock::time_point asked = Clock::now();
    reader.lastAnswerAwaited = asked + lateAnswerWait;
    Clock::time_point deadline = asked + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (auto report = takeCursorReport()) return TerminalPlace{report->row, report->column};
        Clock::time_point now = Clock::now();
        if (reader.ended || terminateRequested() || now >= deadline) return std::nullopt;
        waitForInput(millisecondsUntil(deadline, now));
    }
}

void discardTypeAhead() { discardInput(); }

void stopKeyboard() {
    takeLateAnswer();
    leaveRawMode();
}

void suspendKeyboard() {
    takeLateAnswer();
    leaveRawMode();
}

void resumeKeyboard() {
    if (reader.terminal && !saved) enterRawMode(reader.fd);
}

}  // namespace host
