// keydecoder.h: terminal bytes to PC key texts. decodeKey is a pure function over the bytes
// that have arrived and are not yet decoded; it answers with one key, with bytes to throw away
// (a key the PC keyboard does not report, a sequence nobody knows, a character that has no
// code), or with the need for more bytes. Telling a lone Escape from the start of a sequence
// is the caller's business: once no more bytes will come soon, it asks again with final set.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class DecodeOutcome {
    key,       // key holds the key text: 1 character, or 0 and the scan code
    ignored,   // used bytes make up nothing to report
    needMore,  // the bytes begin something unfinished; nothing used
};

struct DecodedKey {
    DecodeOutcome outcome = DecodeOutcome::needMore;
    std::size_t used = 0;
    std::string key;
};

struct DecodeOptions {
    bool utf8 = false;   // characters arrive as UTF-8 (else every byte is its own code)
    bool final = false;  // no more bytes follow soon: an unfinished start counts as it stands
};

// Empty bytes always need more. With final set, non-empty bytes never need more.
DecodedKey decodeKey(std::string_view bytes, DecodeOptions options);

// The terminal's answer to a cursor position query (CSI 6n): CSI row ; column R.
inline constexpr std::string_view cursorPositionQuery = "\x1b[6n";
struct CursorReport {
    int row = 0;  // 1-based, as the terminal counts
    int column = 0;
    std::size_t length = 0;  // bytes of the answer
};
// The answer at the start of bytes, complete; none when bytes start with anything else.
std::optional<CursorReport> cursorReportAt(std::string_view bytes);

// The line ends of a script read from a pipe or a file, made into the keys of typed lines: an
// LF that does not follow a CR becomes Enter (CR), and the LF of a CR LF is dropped, so that
// either kind of line ends an entry once. afterCr tells whether the byte before bytes was a CR,
// and is left telling the same of bytes' last byte, so that a CR LF split between two reads
// is one Enter too.
void scriptLineEnds(std::string& bytes, bool& afterCr);

// Whether the user's locale uses UTF-8: the locale that sets the character set (LC_ALL,
// LC_CTYPE or LANG, the first one set and not empty) names UTF-8, installed or not (tmux and
// many containers set a name the system lacks), or is installed with UTF-8 as its set. Leaves
// the program's own locale as it was.
bool localeUsesUtf8();

// The naming part of that rule, over the three variables' values (null: not set): whether the
// character set of the chosen name (between "." and "@", as in en_US.UTF-8@euro) is UTF-8 or
// utf8, in any case.
bool localeNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace host
