// formats.h: the file formats that import reads, as one table: each row names a format, says
// whether the start of a file is in it, and makes the reader that turns the file, fed piece
// by piece, into contacts and problems. A file is read by the first row that recognises it;
// the last row takes any file. A new format is a row here and its reader beside it.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "callbook-contacts/contacts.h"

namespace callbookcontacts {

struct ContactReader {
    std::function<void(std::string_view piece, std::vector<ReadItem>& out)> feed;
    std::function<void(std::vector<ReadItem>& out)> finish;  // after the last piece
};

struct ContactFormat {
    std::string_view name;
    bool (*recognises)(std::string_view start);  // the first piece of a file
    ContactReader (*makeReader)();
};

std::span<const ContactFormat> contactFormats();

// The format that reads a file beginning with start.
const ContactFormat& formatOf(std::string_view start);

}  // namespace callbookcontacts
