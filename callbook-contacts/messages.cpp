// messages.cpp: the messages of callbook-contacts on standard error.
#include <cstdio>
#include <string>

#include "callbook-contacts/convert.h"
#include "callbook-contacts/records.h"
#include "host/files.h"
#include "host/text.h"

namespace callbookcontacts {
namespace {

std::string programName = "callbook-contacts";

}  // namespace

void setProgramName(std::string_view name) { programName = name; }

void say(std::string_view text) {
    std::string line = programName + ": " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// The error's text and number, then the system's own reason where the host refused: many
// refusals share one number (70 for a read-only disk as for a locked file).
std::string errorMeaning(const console::RunTimeError& error) {
    std::string meaning = std::string(console::errorText(error.errorNumber)) + " (error " +
                          std::to_string(error.errorNumber) + ")";
    if (error.hostObject && error.hostObject->systemError != 0)
        meaning += ": " + host::systemErrorText(error.hostObject->systemError);
    return meaning;
}

std::string contactsFilePlace() {
    std::string where = host::currentDirectory();
    if (where.empty()) where = "the current directory";
    return contactsFileName + " in " + visible(where);
}

}  // namespace callbookcontacts

