// manage.cpp: `list` and `remove`. A name matches a record as callbook's search matches: the
// name as typed (UTF-8, trimmed, transliterated to code page 437 as entry does) equals the
// last or the first name, ASCII case ignored. Records are shown as the file holds them, in
// UTF-8: "Doe","Jane","206","5551234".
#include <cstdio>
#include <string>
#include <vector>

#include "callbook-contacts/convert.h"
#include "callbook-contacts/store.h"
#include "callbook-contacts/uid.h"
#include "host/text.h"
#include "host/transliterate.h"
#include "host/wholefiles.h"

namespace callbookcontacts {
namespace {

// Records hold code page 437, so the typed name has to be converted before it is compared: "é" is
// two bytes in UTF-8 but one in a record, and the raw forms would never be equal.
std::string searchNameOf(std::string_view typed) { return host::utf8ToCp437(host::trimmed(typed)).codes; }

// One matching name is enough. An empty list matches nothing, which is why listContacts tests for
// "no names given" itself.
bool matchesAny(const ContactRecord& record, const std::vector<std::string>& searchNames) {
    for (const std::string& name : searchNames)
        if (host::sameIgnoringCase(record.lastName, name) || host::sameIgnoringCase(record.firstName, name))
            return true;
    return false;
}

std::vector<std::string> searchNamesOf(const std::vector<std::string>& typed) {
    std::vector<std::string> names;
    for (const std::string& name : typed) names.push_back(searchNameOf(name));
    return names;
}

std::string shownLine(const ContactRecord& record) { return host::cp437ToUtf8(storedLine(record)) + "\n"; }

// The flush puts the records out before the summary that callers then write to standard error;
// standard output may be buffered when it is not a terminal.
void putOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// On a terminal, whether the user answers yes; never asked elsewhere.
bool confirmed(std::size_t count) {
    if (!host::isTerminal(0)) return true;
    std::string question = "Remove " + std::to_string(count) + (count == 1 ? " record" : " records") + "? [y/N] ";
    // The question goes to standard error, so that redirected standard output holds nothing but
    // records.
    std::fwrite(question.data(), 1, question.size(), stderr);
    char answer[64];
    // Only the first character decides: "y" and "Yes" agree, while a bare Enter, a leading blank
    // or the end of input means no.
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

int listContacts(const std::vector<std::string>& names) {
    StoredRecords stored = readContactRecords();
    if (!stored.exists) {
        say("there is no " + contactsFilePlace());
        return 1;
    }
    std::vector<std::string> searchNames = searchNamesOf(names);
    std::string out;
    for (const ContactRecord& record : stored.records)
        if (names.empty() || matchesAny(record, searchNames)) out += shownLine(record);
    putOut(out);
    // The complete records have been listed by now, but the exit status is still 1, so a script
    // can tell that the list may lack something.
    if (stored.incomplete) say(contactsFileName + ": the file ends inside its last record, which is not listed");
    return stored.incomplete ? 1 : 0;
}

int removeContacts(const RemoveOptions& options) {
    std::vector<std::string> searchNames = searchNamesOf(options.names);
    StoredRecords stored = readContactRecords();
    std::vector<ContactRecord> matching;
    for (const ContactRecord& record : stored.records)
        if (matchesAny(record, searchNames)) matching.push_back(record);
    if (matching.empty()) {
        say("no record matches; nothing is removed");
        return 1;
    }
    // Comes before the question, so a dry run never asks and never reaches the rewrite.
    if (options.dryRun) {
        std::string out;
        for (const ContactRecord& record : matching) out += shownLine(record);
        putOut(out);
        say(std::to_string(matching.size()) + " would be removed (dry run: " + contactsFileName + " is not changed)");
        return 0;
    }
    if (!confirmed(matching.size())) {
        say("nothing is removed");
        return 1;
    }
    std::vector<ContactRecord> removed;
    // The records are matched again on the list handed in here, because the file may have changed
    // while the question waited for an answer. What is printed and counted afterwards is therefore
    // removed, not matching.
    rewriteContacts([&](std::vector<ContactRecord>& records) {
        std::vector<ContactRecord> kept;
        // Each record is moved to exactly one of the two lists, and both keep the file's order.
        for (ContactRecord& record : records)
            (matchesAny(record, searchNames) ? removed : kept).push_back(std::move(record));
        records = std::move(kept);
        return !removed.empty();
    });
    // Written only after rewriteContacts has returned: if it throws, no record is shown as
    // removed.
    std::string out;
    for (const ContactRecord& record : removed) out += shownLine(record);
    putOut(out);
    say(std::to_string(removed.size()) + " removed");
    return 0;
}

}  // namespace callbookcontacts
