// convert.h: the subcommands of callbook-contacts and what they share. All reach
// CONTACTS.TXT in the current directory only through the console library's channels and
// record lines, exactly as callbook does, so the file's name rules, locks and reading rules
// are the same. Messages go to standard error as "callbook-contacts: ..."; each action gives
// the exit status: 0 when everything was read and written, 1 when something was refused or
// failed (the rest is still done).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"
#include "contacts/contactsfile.h"

namespace callbookcontacts {

using contacts::contactsFileName;

struct ImportOptions {
    bool dryRun = false;
    std::vector<std::string> files;  // host paths; "-" is standard input
    bool all = false;                // fax and pager numbers too
    std::string charset;             // the files' character set when not UTF-8; "" for UTF-8
};

enum class ExportFormat { vcard, csv };

int importContacts(const ImportOptions& options);
int exportContacts(ExportFormat format);

// list [NAME]: the records (all, or those whose last or first name is NAME, case ignored,
// as callbook's search matches) on standard output, one a line, in UTF-8.
int listContacts(const std::vector<std::string>& names);

struct RemoveOptions {
    bool dryRun = false;
    std::vector<std::string> names;
};
// remove NAME...: the records that match any NAME as list matches; asks first on a terminal.
int removeContacts(const RemoveOptions& options);

// edit: CONTACTS.TXT in the user's editor.
int editContacts();

// The name messages begin with: callbook-contacts, or callbook-convert when run by that name.
void setProgramName(std::string_view name);

// A line on standard error: the program's name, ": " and text.
void say(std::string_view text);

// What a library error means, for a message: "Permission denied (error 70)".
std::string errorMeaning(const console::RunTimeError& error);

// "CONTACTS.TXT in /home/me/work", the file as a person finds it.
std::string contactsFilePlace();

}  // namespace callbookcontacts
