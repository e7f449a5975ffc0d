// messages.cpp: the messages of callbook-convert on standard error.
#include <cstdio>
#include <string>

#include "callbook-contacts/convert.h"
#include "callbook-contacts/records.h"
#include "host/files.h"
#include "host/text.h"

namespace callbookcontacts {

void say(std::string_view text) {
    std::string line = std::string("callbook-convert") + ": " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string errorMeaning(const console::RunTimeError& error) {
    return std::string(console::errorText(error.errorNumber)) + " (error " +
           std::to_string(error.errorNumber) + ")";
}

std::string contactsFilePlace() {
    std::string where = host::currentDirectory();
    if (where.empty()) where = "the current directory";
    return contactsFileName + " in " + host::visibleText(where);
}

}  // namespace callbookcontacts

