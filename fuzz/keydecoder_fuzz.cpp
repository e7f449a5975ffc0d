// keydecoder_fuzz.cpp: any bytes, cut anywhere, decode to well-formed keys and never stall:
// every answer uses bytes it was given, a key is one character or 0 and a scan code, and
// final decoding always moves on.
#include "host/keydecoder.h"
#include "fuzz/support.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using fuzz::check;

void decodeStream(std::string_view bytes, bool utf8) {
    bool final = false;
    while (!bytes.empty()) {
        host::DecodedKey d = host::decodeKey(bytes, {utf8, final});
        if (d.outcome == host::DecodeOutcome::needMore) {
            check(!final && d.used == 0);
            final = true;
            continue;
        }
        check(d.used > 0 && d.used <= bytes.size());
        if (d.outcome == host::DecodeOutcome::key) {
            bool character = d.key.size() == 1 && d.key[0] != '\0';
            bool extended = d.key.size() == 2 && d.key[0] == '\0' && d.key[1] != '\0';
            check(character || extended);
        } else {
            check(d.key.empty());
        }
        bytes.remove_prefix(d.used);
        final = false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    decodeStream(bytes, false);
    decodeStream(bytes, true);
    return 0;
}
