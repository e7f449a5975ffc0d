// lines.h: a byte stream fed in pieces of any size, cut into lines. A line ends at LF, CR LF,
// CR CR LF (as some phones write them) or a CR alone; a UTF-8 byte order mark at the very start is dropped. A line is kept up to
// longestLine bytes and the rest of it counted but dropped, so a line of any length costs no
// more memory than that. Line numbers start at 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace callbookcontacts {

// Drops the byte order mark EF BB BF at the start of a stream fed in pieces.
struct ByteOrderMark {
    std::size_t matched = 0;  // bytes of the mark seen so far
    bool decided = false;
};

// The bytes of piece that belong to the text, with the start of a supposed mark that turned
// out not to be one put back in front (in held).
std::string_view withoutByteOrderMark(ByteOrderMark& mark, std::string_view piece, std::string& held);
// At the end of the stream: the start of a mark that the stream ended inside, which is text
// after all (none when there is no such start). The mark is decided then.
std::string_view unfinishedByteOrderMark(ByteOrderMark& mark);

struct PhysicalLine {
    std::string_view text;
    std::uint64_t number = 0;
    bool cut = false;  // longer than longestLine: text is its start
};

enum class AfterReturn : std::uint8_t { none, one, two };  // CRs seen at a line end

struct LineSplitter {
    ByteOrderMark mark;
    std::string line;
    bool cut = false;
    // After a line that ended at a CR: an LF next is the rest of that line end, and so is
    // a CR and an LF.
    AfterReturn afterReturn = AfterReturn::none;
    std::uint64_t number = 1;
};

using LineHandler = std::function<void(const PhysicalLine&)>;

void splitLines(LineSplitter& splitter, std::string_view piece, const LineHandler& onLine);
// The last line, when the stream does not end with a line end.
void finishLines(LineSplitter& splitter, const LineHandler& onLine);

}  // namespace callbookcontacts
