// wholerecords.h: a file of record lines that several processes add to, read and rewrite at
// once (the contacts file). Its last line can only be unfinished when a writer was killed
// outright; every locked write mends that first: a tail that is not a whole record moves
// into a side file beside it, the file's name with ".torn" after it, and a whole record that
// lacks its line end gets one. Raises RunTimeError like any write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

constexpr std::string_view tornSuffix = ".torn";

struct MendedEnd {
    std::int64_t end = 0;       // where the next line goes: the end of the last whole line
    std::string_view lineEnd;   // what finishes a whole last record that lacks it, else ""
    std::string movedTo;        // the side file that an unfinished tail went to, else ""
};

// Where lines added to the file of fd go: at a byte 26 among its last bytes (the end of its
// data), else at its end.
std::int64_t dataEndForAppend(int fd);

// Looks at the bytes of fd before end (the file's data end) and mends them as said above.
// Only while holding the file's exclusive lock. path is where the file lies on the host.
// With moveTail false nothing is written: the answer says what a mend would do.
MendedEnd mendLastLine(int fd, const std::string& path, std::int64_t end, int fieldCount,
                       bool moveTail = true);

}  // namespace console
