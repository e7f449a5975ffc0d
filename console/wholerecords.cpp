// wholerecords.cpp: mending the last line of a file of record lines.
#include "console/wholerecords.h"

#include <algorithm>

#include "console/channels.h"
#include "console/fields.h"
#include "console/fileerrors.h"
#include "host/diskfile.h"

namespace console {
namespace {

constexpr std::size_t tailStep = 4096;

// Where the bytes after the last line end before end begin (0 when there is none). A CR
// alone ends a line for the record reader too. A file that cannot be read (one that may
// only be written) counts as ending with its line.
std::int64_t lastLineStart(int fd, std::int64_t end) {
    std::string piece;
    for (std::int64_t to = end; to > 0;) {
        std::int64_t from = std::max<std::int64_t>(0, to - static_cast<std::int64_t>(tailStep));
        if (host::readAt(fd, from, static_cast<std::size_t>(to - from), piece) != 0) return end;
        std::size_t lf = piece.find_last_of("\r\n");
        if (lf != std::string::npos) return from + static_cast<std::int64_t>(lf) + 1;
        to = from;
    }
    return 0;
}

}  // namespace

std::int64_t dataEndForAppend(int fd) {
    std::int64_t mark = host::markNearEnd(fd, endOfDataByte, endMarkWindow);
    return mark >= 0 ? mark : std::max<std::int64_t>(0, host::fileSizeOf(fd));
}

MendedEnd mendLastLine(int fd, const std::string& path, std::int64_t end, int fieldCount,
                       bool moveTail) {
    std::int64_t start = lastLineStart(fd, end);
    std::string tail;
    if (start == end) {
        // A writer killed between the CR and the LF of a record left the CR alone.
        if (end == 0 || host::readAt(fd, end - 1, 1, tail) != 0 || tail != "\r") return {end, {}, {}};
        return {end, "\n", {}};
    }
    if (host::readAt(fd, start, static_cast<std::size_t>(end - start), tail) != 0) return {end, {}, {}};
    if (isWholeRecord(tail, fieldCount)) return {end, "\r\n", {}};
    std::string side = path + std::string(tornSuffix);
    if (!moveTail) return {start, {}, side};
    if (int error = host::appendToFileAt(side, tail + "\r\n"); error != 0) failWrite(error, side);
    return {start, {}, side};
}

}  // namespace console
