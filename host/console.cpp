// console.cpp: standard output as the screen: the renderer's state, the one write of each
// frame, the terminal's size, the block buffer of redirected output.
#include "host/console.h"

#include <csignal>
#include <cstdlib>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/fdio.h"
#include "host/keydecoder.h"
#include "host/renderer.h"
#include "host/signals.h"

namespace host {
namespace {

constexpr int outputFd = 1;
// Redirected output is held up to a block (streamBlockSize): a long listing into a pipe costs
// a write per block, not one per line, and a reader still gets its bytes in a steady flow.

struct Output {
    bool terminal = false;  // standard output is a terminal that the renderer draws on
    bool glyphStream = false;  // the byte stream goes to a terminal, as glyphs
    bool utf8 = false;         // glyphs in UTF-8, else ASCII stand-ins
    bool watching = false;  // SIGWINCH is ours
    RendererState renderer;
    std::string heldStream;  // redirected output not written yet, less than a block
    struct sigaction oldResizeAction {};
};

Output current;
volatile std::sig_atomic_t resized = 0;

// The flag alone would wait for the next key if the signal came just before the keyboard
// went to sleep; the wake pipe ends that sleep.
void onResize(int) {
    resized = 1;
    wakeKeyboardWait();
}

// An output that is gone loses the bytes; nothing can be reported there anyway.
void writeOut(std::string_view bytes) { writeAll(outputFd, bytes); }

void readTerminalSize() {
    winsize size{};
    if (ioctl(outputFd, TIOCGWINSZ, &size) == 0)
        resizeTerminal(current.renderer, size.ws_row, size.ws_col);
}

// How the terminal's driver ends lines; read again at each line-mode frame and after a stop,
// since a program run in the foreground meanwhile may have changed the settings.
void readLineDiscipline() {
    termios settings{};
    if (tcgetattr(outputFd, &settings) != 0) return;
    current.renderer.lineFeedReturns =
        (settings.c_oflag & OPOST) != 0 && (settings.c_oflag & ONLCR) != 0;
}

void takeResize() {
    if (resized == 0) return;
    resized = 0;
    readTerminalSize();
}

void watchResizes() {
    struct sigaction action {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &current.oldResizeAction);
    current.watching = true;
}

}  // namespace

ConsoleFacts consoleFacts() {
    bool out = isatty(outputFd) == 1;
    return {isatty(0) == 1, out, out && terminalPlacesCursor(std::getenv("TERM"))};
}

bool terminalPlacesCursor(const char* term) {
    if (term == nullptr) return false;
    std::string_view name(term);
    return !name.empty() && name != "dumb" && name != "unknown";
}

void startScreenOutput(bool terminal) {
    current.terminal = terminal;
    current.renderer = RendererState{};
    current.utf8 = localeUsesUtf8();
    current.glyphStream = !terminal && isatty(outputFd) == 1;
    if (!terminal) return;
    current.renderer.utf8 = current.utf8;
    current.renderer.sizeNotice = true;
    readLineDiscipline();
    readTerminalSize();
    watchResizes();
}

void presentFrame(const ScreenFrame& frame) {
    takeResize();
    if (frame.lineMode) readLineDiscipline();
    writeOut(renderFrame(current.renderer, frame));
}

void presentStream(std::string_view stream) {
    std::string& held = current.heldStream;
    if (current.glyphStream) held += streamForTerminal(stream, current.utf8);
    else held += stream;
    if (held.size() < streamBlockSize) return;
    // Whole blocks go out, each in one write; the rest stays held.
    std::size_t written = 0;
    for (; held.size() - written >= streamBlockSize; written += streamBlockSize)
        writeOut(std::string_view(held).substr(written, streamBlockSize));
    held.erase(0, written);
}

std::string* streamHold() {
    return current.terminal || current.glyphStream ? nullptr : &current.heldStream;
}

void flushStream() {
    if (current.heldStream.empty()) return;
    writeOut(current.heldStream);
    current.heldStream.clear();
}

void ringBell() {
    if (current.terminal) writeOut(std::string_view(&bellByte, 1));
}

void stopScreenOutput(const ScreenFrame& frame) {
    if (!current.terminal) return;
    std::string bytes = renderFrame(current.renderer, frame);
    bytes += renderEnd(current.renderer, frame);
    writeOut(bytes);
    if (current.watching) sigaction(SIGWINCH, &current.oldResizeAction, nullptr);
    current.watching = false;
}

bool resizePending() { return current.terminal && resized != 0; }

void suspendScreenOutput(const ScreenFrame& frame) {
    flushStream();
    if (current.terminal) writeOut(renderEnd(current.renderer, frame));
}

void resumeScreenOutput() {
    if (!current.terminal) return;
    RendererState& renderer = current.renderer;
    renderer.repaint = renderer.screenMode;
    renderer.cursorRow = renderer.cursorColumn = 0;
    readLineDiscipline();  // the shell may have changed the settings meanwhile
    readTerminalSize();
}

std::string streamForTerminal(std::string_view bytes, bool utf8) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto code = static_cast<std::uint8_t>(bytes[at]);
        if (code == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            out += "\r\n";
            ++at;
        } else if (code == bellByte) {
            out += bellByte;
        } else if (code != 11 && code != 12 && (code < 28 || code > 31)) {
            out += glyphBytes(code, utf8);
        }
    }
    return out;
}

}  // namespace host
