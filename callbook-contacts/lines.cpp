// lines.cpp: cutting a stream into lines.
#include "callbook-contacts/lines.h"

#include <algorithm>
#include <cstring>

#include "callbook-contacts/contacts.h"

namespace callbookcontacts {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

void endLine(LineSplitter& s, const LineHandler& onLine) {
    onLine(PhysicalLine{s.line, s.number, s.cut});
    s.line.clear();
    s.cut = false;
    ++s.number;
}

void keep(LineSplitter& s, std::string_view bytes) {
    std::size_t room = longestLine - std::min(longestLine, s.line.size());
    if (bytes.size() > room) s.cut = true;
    s.line.append(bytes.substr(0, room));
}

// The first CR or LF at or after at, or npos: the next LF, then a CR before it, each found
// by memchr (find_first_of would look each byte up in the set of two with a call of its own).
std::size_t lineEndFrom(std::string_view bytes, std::size_t at) {
    const char* start = bytes.data();
    const void* lf = std::memchr(start + at, '\n', bytes.size() - at);
    std::size_t lfAt = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : bytes.size();
    if (const void* cr = std::memchr(start + at, '\r', lfAt - at))
        return static_cast<std::size_t>(static_cast<const char*>(cr) - start);
    return lf != nullptr ? lfAt : std::string_view::npos;
}

}  // namespace

std::string_view withoutByteOrderMark(ByteOrderMark& mark, std::string_view piece, std::string& held) {
    if (mark.decided) return piece;
    held.clear();
    std::size_t at = 0;
    while (at < piece.size() && mark.matched < byteOrderMark.size() &&
           piece[at] == byteOrderMark[mark.matched]) {
        ++at;
        ++mark.matched;
    }
    if (mark.matched == byteOrderMark.size()) {
        mark.decided = true;
        return piece.substr(at);
    }
    if (at == piece.size()) return {};  // all of it may still be the mark
    // The bytes of the supposed mark that came in earlier pieces go back in front; those of
    // this piece are still in it.
    mark.decided = true;
    held.assign(byteOrderMark.substr(0, mark.matched - at));
    held.append(piece);
    return held;
}

std::string_view unfinishedByteOrderMark(ByteOrderMark& mark) {
    std::string_view start = mark.decided ? std::string_view() : byteOrderMark.substr(0, mark.matched);
    mark.decided = true;
    return start;
}

void splitLines(LineSplitter& s, std::string_view piece, const LineHandler& onLine) {
    std::string held;
    std::string_view bytes = withoutByteOrderMark(s.mark, piece, held);
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (s.afterReturn != AfterReturn::none) {
            char next = bytes[at];
            if (next == '\n') {
                s.afterReturn = AfterReturn::none;
                ++at;
                continue;
            }
            // CR CR LF, as some phones end their lines, is one line end.
            if (s.afterReturn == AfterReturn::one && next == '\r') {
                s.afterReturn = AfterReturn::two;
                ++at;
                continue;
            }
            if (s.afterReturn == AfterReturn::two) {
                // No LF after the second CR: it ended an empty line of its own.
                endLine(s, onLine);
                s.afterReturn = AfterReturn::one;
                continue;
            }
            s.afterReturn = AfterReturn::none;
        }
        std::size_t end = lineEndFrom(bytes, at);
        if (end == std::string_view::npos) {
            keep(s, bytes.substr(at));
            return;
        }
        if (s.line.empty() && !s.cut && end - at <= longestLine) {
            // The whole line lies in this piece: handed over where it stands.
            onLine(PhysicalLine{bytes.substr(at, end - at), s.number++, false});
        } else {
            keep(s, bytes.substr(at, end - at));
            endLine(s, onLine);
        }
        at = end + 1;
        if (bytes[end] == '\r') s.afterReturn = AfterReturn::one;
    }
}

void finishLines(LineSplitter& s, const LineHandler& onLine) {
    if (std::string_view start = unfinishedByteOrderMark(s.mark); !start.empty()) keep(s, start);
    if (s.afterReturn == AfterReturn::two) endLine(s, onLine);
    s.afterReturn = AfterReturn::none;
    if (!s.line.empty() || s.cut) endLine(s, onLine);
}

}  // namespace callbookcontacts
