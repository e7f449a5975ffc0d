// fields.h: the record line of text files: comma-separated, double-quoted fields ended by
// the channel's line end, written by writeFields and read back by readFields.
#pragma once

#include <string>
#include <vector>

#include "console/channels.h"

namespace console {

void writeFields(Channel channel, const std::vector<std::string>& values,
                 CallSite site = CallSite::current());
std::vector<std::string> readFields(Channel channel, int count,
                                    CallSite site = CallSite::current());
// The same into fields, resized to count, whose texts keep their storage from one record to
// the next.
void readFields(Channel channel, int count, std::vector<std::string>& fields,
                CallSite site = CallSite::current());
bool atEndOfFile(Channel channel, CallSite site = CallSite::current());

}  // namespace console
