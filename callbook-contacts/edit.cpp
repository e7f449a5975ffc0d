// edit.cpp: `edit`. CONTACTS.TXT is shown in the user's editor ($VISUAL, $EDITOR, `editor`,
// `vi`) as UTF-8 text, one record a line, fields between "|". The saved text is checked
// whole; a line that the file could not hold is named with the reason, and nothing is
// written (on a terminal the user may edit again). Text that says the same records as
// before writes nothing; otherwise the file is rewritten under its lock in the order of the
// lines, with the records that another program added while the editor was open kept after
// them. A line left as it was keeps its record byte for byte, even where the view of its
// codes would not read back (control codes shown as their glyphs).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "callbook-contacts/convert.h"
#include "callbook-contacts/store.h"
#include "host/files.h"
#include "host/process.h"
#include "host/text.h"
#include "host/transliterate.h"
#include "host/utf8.h"
#include "host/wholefiles.h"

namespace callbookcontacts {
namespace {

constexpr std::string_view viewHeader =
    "# callbook-contacts edit: one contact a line: last name | first name | area code | number\n"
    "# Change a line to correct it, delete it to remove the contact, add one for a new\n"
    "# contact. Lines starting with # are skipped. Inside a field, write | as \\| and \\ as \\\\.\n";

constexpr char separator = '|';

std::string escapedField(const std::string& codes) {
    std::string text;
    for (char c : host::cp437ToUtf8(codes)) {
        if (c == separator || c == '\\') text += '\\';
        text += c;
    }
    return text;
}

std::string viewLine(const ContactRecord& r) {
    return escapedField(r.lastName) + " | " + escapedField(r.firstName) + " | " + escapedField(r.areaCode) + " | " +
           escapedField(r.phoneNumber);
}

std::string viewOf(const std::vector<ContactRecord>& records) {
    std::string view(viewHeader);
    for (const ContactRecord& record : records) view += viewLine(record) + "\n";
    return view;
}

std::vector<std::string> fieldsOfLine(std::string_view line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == separator || line[i + 1] == '\\'))
            fields.back() += line[++i];
        else if (line[i] == separator) fields.emplace_back();
        else fields.back() += line[i];
    }
    return fields;
}

// "last name | first name | ...": the fields of a line of the view, in their order.
std::string namesOfFields() {
    std::string names;
    for (std::string_view name : contacts::fieldNames) names += (names.empty() ? "" : " | ") + std::string(name);
    return names;
}

// The field as stored, or why the file cannot hold it.
std::optional<std::string> refusalOf(const std::string& typed, std::string_view name, std::string& codes) {
    const std::string what = "the " + std::string(name);
    std::string_view text = host::trimmed(typed);
    host::Cp437Text converted = host::utf8ToCp437(text);
    // Asked of the text as typed and of the bytes as stored: typographic quotes become a
    // double quote on the way.
    for (std::string_view form : {text, std::string_view(converted.codes)})
        if (std::optional<std::string_view> why = contacts::whyFileCannotHold(form))
            return what + " " + std::string(*why);
    if (converted.firstInvalid) return what + " is not UTF-8 text";
    if (!converted.leftOut.empty()) {
        std::string missing;
        host::appendUtf8(missing, converted.leftOut.front());
        return what + " holds \"" + visible(missing) + "\", which has no code page 437 form";
    }
    codes = converted.codes;
    if (codes.size() > longestField)
        return what + " is longer than " + std::to_string(longestField) + " characters";
    return std::nullopt;
}

struct ReadBack {
    std::vector<ContactRecord> records;
    std::vector<std::string> refusals;  // "line 7: the last name holds a double quote, ..."
};

ReadBack readView(const std::string& text, const std::map<std::string, ContactRecord>& asShown) {
    ReadBack back;
    std::size_t number = 0, start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (host::trimmed(line).empty() || host::trimmed(line)[0] == '#') continue;
        if (auto same = asShown.find(line); same != asShown.end()) {
            back.records.push_back(same->second);
            continue;
        }
        std::string where = "line " + std::to_string(number) + ": ";
        std::vector<std::string> fields = fieldsOfLine(line);
        if (fields.size() != contacts::fieldCount) {
            back.refusals.push_back(where + std::to_string(fields.size()) +
                                    " fields; a contact has four: " + namesOfFields());
            continue;
        }
        std::vector<std::string> stored(contacts::fieldCount);
        std::optional<std::string> refusal;
        for (int i = 0; i < contacts::fieldCount && !refusal; ++i)
            refusal = refusalOf(fields[i], contacts::fieldNames[i], stored[i]);
        if (refusal) back.refusals.push_back(where + *refusal);
        else back.records.push_back(contacts::recordOf(stored));
    }
    return back;
}

std::string editorCommand() {
    for (const char* name : {"VISUAL", "EDITOR"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    return host::findOnPath("editor").empty() ? "vi" : "editor";
}

// Runs the editor on path through the shell, so that an editor setting with options works.
bool editorSucceeded(const std::string& path) {
    std::string editor = editorCommand();
    host::ProcessOutcome outcome =
        host::startAndWait({"/bin/sh", {"-c", editor + " \"$1\"", editor, path}, -1, true});
    if (outcome.result != host::StartResult::finished) {
        say("edit: cannot start the editor \"" + visible(editor) + "\": " + host::systemErrorText(outcome.systemError));
        return false;
    }
    if (outcome.exitStatus != 0) {
        say("edit: the editor \"" + visible(editor) + "\" ended with status " + std::to_string(outcome.exitStatus) +
            "; " + contactsFileName + " is not changed");
        return false;
    }
    return true;
}

bool wantsAnotherTry() {
    if (!host::isTerminal(0)) return false;
    std::fputs("Edit again? [Y/n] ", stderr);
    char answer[64];
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
    return answer[0] != 'n' && answer[0] != 'N';
}

// The saved text as records, the editor run again while it is refused and the user wants to.
std::optional<std::vector<ContactRecord>> editedRecords(const std::string& path,
                                                        const std::map<std::string, ContactRecord>& asShown) {
    for (;;) {
        if (!editorSucceeded(path)) return std::nullopt;
        host::ReadFile saved = host::readWholeFile(path);
        if (!saved.bytes) {
            say("edit: cannot read back " + visible(path) + ": " + host::systemErrorText(saved.error));
            return std::nullopt;
        }
        ReadBack back = readView(*saved.bytes, asShown);
        if (back.refusals.empty()) return back.records;
        for (const std::string& refusal : back.refusals) say("edit: " + refusal);
        if (!wantsAnotherTry()) {
            say("edit: " + contactsFileName + " is not changed");
            return std::nullopt;
        }
    }
}

bool rewriteWith(const std::vector<ContactRecord>& before, const std::vector<ContactRecord>& edited) {
    std::multiset<ContactRecord> shown(before.begin(), before.end());
    return rewriteContacts([&](std::vector<ContactRecord>& records) {
        // What another program added meanwhile stays, after the user's lines.
        std::vector<ContactRecord> result = edited;
        for (const ContactRecord& record : records) {
            auto seen = shown.find(record);
            if (seen != shown.end()) shown.erase(seen);
            else result.push_back(record);
        }
        if (result == records) return false;
        records = std::move(result);
        return true;
    });
}

}  // namespace

int editContacts() {
    StoredRecords stored = readContactRecords();
    if (stored.incomplete) {
        say(contactsFileName + ": the file ends inside its last record; mend it before editing");
        return 1;
    }
    std::map<std::string, ContactRecord> asShown;
    for (const ContactRecord& record : stored.records) asShown.emplace(viewLine(record), record);
    host::TemporaryFile view = host::makeTemporaryFile("callbook-contacts-", ".txt", viewOf(stored.records));
    if (view.path.empty()) {
        say("edit: cannot make a file to edit: " + host::systemErrorText(view.error));
        return 1;
    }
    std::optional<std::vector<ContactRecord>> edited = editedRecords(view.path, asShown);
    host::removeFile(view.path);
    if (!edited) return 1;
    if (*edited == stored.records) return 0;
    bool written = rewriteWith(stored.records, *edited);
    say(written ? "edit: " + std::to_string(edited->size()) + " records written" : "edit: nothing changed");
    return 0;
}

}  // namespace callbookcontacts
