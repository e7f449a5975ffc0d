// fields.h: the record line of text files: comma-separated, double-quoted fields ended by
// the channel's line end, written by writeFields and read back by readFields.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/channels.h"

namespace console {

void writeFields(Channel channel, const std::vector<std::string>& values,
                 CallSite site = CallSite::current());
// Appends to line the fields as writeFields writes them, without the line end.
void appendQuotedFields(std::string& line, std::span<const std::string_view> values);
// Whether line (text without its line end) reads as exactly count fields by the rules of
// readFields, none of them cut off inside its double quotes: a record written whole.
bool isWholeRecord(std::string_view line, int count);
std::vector<std::string> readFields(Channel channel, int count,
                                    CallSite site = CallSite::current());
// The same into fields, resized to count, whose texts keep their storage from one record to
// the next.
void readFields(Channel channel, int count, std::vector<std::string>& fields,
                CallSite site = CallSite::current());
// One record's fields seen where they stand, for a reader that looks at every record and keeps
// few: each of fields views the text that readFields would give, inside the channel's
// read-ahead when the fields stand there whole, else inside built. The views hold until the
// next read from the channel, its close, or the next call with this record.
struct FieldViews {
    std::vector<std::string_view> fields;
    std::vector<std::string> built;  // the texts, when the byte-by-byte reader had to run
};
void readFieldViews(Channel channel, int count, FieldViews& record,
                    CallSite site = CallSite::current());
bool atEndOfFile(Channel channel, CallSite site = CallSite::current());

}  // namespace console
