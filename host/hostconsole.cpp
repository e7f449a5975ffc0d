// hostconsole.cpp: the console of a program on Linux, and the one place where screen bytes
// reach file descriptor 1. On a terminal, every operation's frame from the renderer goes out
// in one write; with standard output redirected, the model's byte stream does, and nothing
// else ever reaches standard output. SIGWINCH only sets a flag: the next frame (or the
// keyboard wait, through repaintIfResized) fetches the size and repaints.
#include "host/hostconsole.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/screen.h"
#include "host/keyboard.h"
#include "host/keydecoder.h"
#include "host/signals.h"
#include "host/terminal.h"

namespace host {
namespace {

constexpr int outputFd = 1;

struct Console {
    bool started = false;
    bool terminal = false;  // standard output is a terminal
    RendererState renderer;
    struct sigaction oldResizeAction {};
};

Console current;
volatile std::sig_atomic_t resized = 0;

void onResize(int) { resized = 1; }

// All of the bytes, in as few writes as the descriptor allows: one, unless a signal or a full
// terminal buffer cuts it short. An output that is gone loses the bytes; nothing can be
// reported there anyway.
void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(outputFd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The descriptor can share a non-blocking open file with standard input.
            pollfd out{outputFd, POLLOUT, 0};
            poll(&out, 1, -1);
        } else {
            return;
        }
    }
}

void readTerminalSize() {
    winsize size{};
    if (ioctl(outputFd, TIOCGWINSZ, &size) == 0)
        resizeTerminal(current.renderer, size.ws_row, size.ws_col);
}

void takeResize() {
    if (resized == 0) return;
    resized = 0;
    readTerminalSize();
}

// The renderer shows the transcript; once it has, the transcript is spent.
std::string takeFrame(console::TextScreen& model) {
    std::string bytes = renderFrame(current.renderer, model);
    model.transcript.clear();
    return bytes;
}

void presentOnTerminal(console::TextScreen& model) {
    takeResize();
    writeAll(takeFrame(model));
}

void presentOnStream(console::TextScreen& model) {
    writeAll(model.streamBytes);
    model.streamBytes.clear();
}

void ringBell() {
    if (current.terminal) writeAll(std::string_view(&bellByte, 1));
}

void watchResizes() {
    struct sigaction action {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &current.oldResizeAction);
}

void stopAtExit() { stopConsole(); }

}  // namespace

ConsoleFacts startConsole() {
    ConsoleFacts facts{isatty(0) == 1, isatty(outputFd) == 1};
    if (current.started) return facts;
    current.started = true;
    current.terminal = facts.stdoutIsConsole;
    current.renderer = RendererState{};
    // The terminal's own cursor is not asked for: its answer would arrive among the keys
    // typed ahead. Line mode shows a stream there, so the model starts at column 1.
    console::resetScreen(1, 1, !current.terminal);
    installSignalHandlers();
    if (current.terminal) {
        current.renderer.utf8 = localeUsesUtf8();
        readTerminalSize();
        watchResizes();
    }
    startKeyboard(0);
    console::attachScreenDevice(
        {current.terminal ? presentOnTerminal : presentOnStream, ringBell});
    static bool registered = false;
    if (!registered) registered = std::atexit(stopAtExit) == 0;
    return facts;
}

void stopConsole() {
    if (!current.started) return;
    current.started = false;
    console::TextScreen& model = console::theScreen();
    if (current.terminal) {
        std::string bytes = takeFrame(model);
        bytes += renderEnd(current.renderer, model);
        writeAll(bytes);
        sigaction(SIGWINCH, &current.oldResizeAction, nullptr);
    } else {
        presentOnStream(model);
    }
    console::attachScreenDevice({});
    stopKeyboard();
}

void repaintIfResized() {
    if (!current.started || !current.terminal || resized == 0) return;
    console::presentScreen();
}

}  // namespace host
