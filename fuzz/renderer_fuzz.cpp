// renderer_fuzz.cpp: for any sequence of screens, terminal sizes, transcripts and counts of
// scrolled rows (true or not), in UTF-8 and in ASCII, the only control bytes that reach the
// terminal are the renderer's own: CSI sequences, CR and LF, and BEL for a bell in the
// transcript. No cell code or transcript character ever becomes ESC, another C0 control, DEL
// or (in UTF-8) a C1 control, and UTF-8 output is well formed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/renderer.h"
#include "host/utf8.h"
#include "fuzz/support.h"

namespace {

using fuzz::check;

// Skips a CSI sequence at out[at] (ESC [ parameters intermediates final); false if there is
// none there.
bool skipSequence(const std::string& out, std::size_t& at) {
    if (at + 1 >= out.size() || out[at] != '\x1b' || out[at + 1] != '[') return false;
    std::size_t i = at + 2;
    while (i < out.size() && out[i] >= 0x30 && out[i] <= 0x3F) ++i;  // parameters
    while (i < out.size() && out[i] >= 0x20 && out[i] <= 0x2F) ++i;  // intermediates
    if (i >= out.size() || out[i] < 0x40 || out[i] > 0x7E) return false;
    at = i + 1;
    return true;
}

// The length of the UTF-8 sequence at out[at], checked to be well formed and not C1; 0 when
// it is not.
std::size_t utf8Length(const std::string& out, std::size_t at) {
    host::Utf8Step step = host::readUtf8(std::string_view(out).substr(at));
    if (step.read != host::Utf8Read::character || host::isTerminalControl(step.character.ch)) return 0;
    return step.character.length;
}

void checkStream(const std::string& out, bool utf8, bool bellsAllowed) {
    for (std::size_t at = 0; at < out.size();) {
        auto byte = static_cast<std::uint8_t>(out[at]);
        if (byte == 0x1b) {
            check(skipSequence(out, at));
            continue;
        }
        if (byte == '\r' || byte == '\n' || (byte == '\a' && bellsAllowed)) {
            ++at;
            continue;
        }
        check(byte >= 0x20 && byte != 0x7F);
        if (byte < 0x80) {
            ++at;
            continue;
        }
        check(utf8);  // ASCII stand-ins only, without UTF-8
        std::size_t length = utf8Length(out, at);
        check(length > 0);
        at += length;
    }
}

void renderSequence(FuzzedDataProvider& in, bool utf8) {
    host::RendererState state;
    state.utf8 = utf8;
    host::Grid cells{};
    std::vector<host::ScreenEvent> transcript;
    bool lineMode = true;
    for (int frame = 0; frame < 8 && in.remaining_bytes() > 0; ++frame) {
        if (in.ConsumeBool())
            host::resizeTerminal(state, in.ConsumeIntegralInRange(0, 60),
                                 in.ConsumeIntegralInRange(0, 200));
        int changes = in.ConsumeIntegralInRange(0, 64);
        for (int i = 0; i < changes; ++i) {
            auto& cell = cells[in.ConsumeIntegralInRange(0, host::gridRows - 1)]
                              [in.ConsumeIntegralInRange(0, host::gridColumns - 1)];
            cell.code = in.ConsumeIntegral<std::uint8_t>();
            cell.attribute = in.ConsumeIntegral<std::uint8_t>();
        }
        transcript.clear();
        bool bells = false;
        int events = in.ConsumeIntegralInRange(0, 16);
        for (int i = 0; i < events; ++i) {
            auto kind = static_cast<host::ScreenEvent::Kind>(in.ConsumeIntegralInRange(0, 2));
            bells |= kind == host::ScreenEvent::bell;
            transcript.push_back({kind, in.ConsumeIntegral<std::uint8_t>()});
        }
        if (in.ConsumeIntegralInRange(0, 7) == 0) lineMode = false;
        host::ScreenFrame model{cells,
                                in.ConsumeIntegralInRange(1, host::gridRows),
                                in.ConsumeIntegralInRange(1, host::pendingWrapColumn),
                                in.ConsumeBool(),
                                in.ConsumeBool() ? host::CursorShape::block
                                                 : host::CursorShape::underline,
                                lineMode,
                                transcript,
                                in.ConsumeIntegralInRange(0, host::textViewRows)};
        checkStream(host::renderFrame(state, model), utf8, bells);
        if (in.ConsumeIntegralInRange(0, 15) == 0) checkStream(host::renderEnd(state, model), utf8, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider first(data, size);
    renderSequence(first, true);
    FuzzedDataProvider second(data, size);
    renderSequence(second, false);
    return 0;
}
