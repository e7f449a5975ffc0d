// messages.cpp: the messages of callbook-contacts on standard error.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "callbook-contacts/convert.h"
#include "callbook-contacts/records.h"

namespace callbookcontacts {
namespace {

std::string programName = "callbook-contacts";

}  // namespace

void setProgramName(std::string_view name) { programName = name; }

void say(std::string_view text) {
    std::string line = programName + ": " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string errorMeaning(const console::RunTimeError& error) {
    return std::string(console::errorText(error.errorNumber)) + " (error " +
           std::to_string(error.errorNumber) + ")";
}

std::string contactsFilePlace() {
    char directory[PATH_MAX];
    std::string where = getcwd(directory, sizeof directory) != nullptr ? directory : "the current directory";
    return contactsFileName + " in " + visible(where);
}

}  // namespace callbookcontacts

