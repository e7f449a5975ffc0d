// import.cpp: `callbook-contacts import`. Reads every file given (in a format of the table in
// formats.h, told apart by its start) whole before anything is written, and turns each
// contact into records by the rules of typed entry. Then, as one transaction on
// CONTACTS.TXT, leaves out the records that it (or this import) has already and appends the
// rest in large blocks. A contacts file whose last record is incomplete is not appended to:
// its fields would run on into the first new record.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "callbook-contacts/contacts.h"
#include "callbook-contacts/convert.h"
#include "callbook-contacts/formats.h"
#include "callbook-contacts/records.h"
#include "callbook-contacts/uid.h"
#include "console/errors.h"
#include "contacts/transaction.h"
#include "host/charset.h"
#include "host/diskfile.h"
#include "host/fdio.h"
#include "host/text.h"
#include "host/transliterate.h"

namespace callbookcontacts {
namespace {

constexpr std::size_t pieceSize = 64 * 1024;

struct Tally {
    std::size_t added = 0;
    std::size_t duplicates = 0;
    std::size_t refused = 0;
    std::size_t withoutNumber = 0;
    std::size_t faxOrPager = 0;  // numbers left out as no telephone to talk to
    bool failed = false;  // a file could not be read, or CONTACTS.TXT not written
};

struct Import {
    std::vector<ContactRecord> records;  // every one read, in the order of the files
    contacts::NewRecords fresh;          // those of them that CONTACTS.TXT gets
    Tally tally;
    const ImportOptions* options = nullptr;
};

// Takes the fax and pager numbers out of contact, unless they are asked for.
void keepCallableOnly(Import& import, ImportedContact& contact) {
    if (import.options->all) return;
    std::erase_if(contact.telephones, [&](const Telephone& telephone) {
        bool voice = telephone.kind == TelephoneKind::voice;
        if (!voice) ++import.tally.faxOrPager;
        return !voice;
    });
}

void takeContact(Import& import, const std::string& file, ImportedContact& contact) {
    keepCallableOnly(import, contact);
    BuiltContact built = recordsOf(contact);
    // Made only for a contact that has something to say: most have nothing.
    std::string where;
    if (!built.notes.empty() || built.refusal)
        where = file + ":" + std::to_string(contact.line) + ": " + shownName(contact) + ": ";
    for (const std::string& note : built.notes) say(where + note);
    if (built.refusal) {
        say(where + *built.refusal + "; the contact is not added");
        ++import.tally.refused;
        return;
    }
    if (built.records.empty()) ++import.tally.withoutNumber;
    for (ContactRecord& record : built.records) import.records.push_back(std::move(record));
}

void takeItems(Import& import, const std::string& file, std::vector<ReadItem>& items) {
    for (ReadItem& item : items) {
        if (const auto* problem = std::get_if<ReadProblem>(&item)) {
            say(file + ":" + std::to_string(problem->line) + ": " + problem->message);
            ++import.tally.refused;
        } else {
            takeContact(import, file, std::get<ImportedContact>(item));
        }
    }
    items.clear();
}

// Reads up to the buffer's size into it, fewer bytes only at the end of the file: the bytes
// read, or none on a read error, whose errno goes to error. One buffer serves every piece of
// a file; a new one for each would be allocated and zeroed each time.
std::optional<std::string_view> readPiece(int fd, std::string& buffer, int& error) {
    long got = host::readFull(fd, buffer.data(), buffer.size());
    if (got < 0) {
        error = static_cast<int>(-got);
        return std::nullopt;
    }
    return std::string_view(buffer).substr(0, static_cast<std::size_t>(got));
}

void failFile(Import& import, const std::string& file, const std::string& why) {
    say(file + ": " + why);
    import.tally.failed = true;
}

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The character set a file is in, when it is not UTF-8: the one asked for, or UTF-16 that its
// byte order mark shows.
std::string charsetOf(const Import& import, std::string_view start) {
    if (startsWith(start, "\xFF\xFE") || startsWith(start, "\xFE\xFF")) return "UTF-16";
    return import.options->charset;
}

// The rest of the file after piece, whole and in UTF-8; none (with the reason said) when it
// cannot be read or is not text in that character set.
std::optional<std::string> wholeInUtf8(Import& import, const std::string& file, int fd, std::string& buffer,
                                       std::string bytes, const std::string& charset) {
    for (;;) {
        int error = 0;
        std::optional<std::string_view> piece = readPiece(fd, buffer, error);
        if (!piece) {
            failFile(import, file, std::string("cannot be read: ") + std::strerror(error));
            return std::nullopt;
        }
        if (piece->empty()) break;
        bytes += *piece;
    }
    std::optional<std::string> text = host::toUtf8(bytes, charset);
    if (!text) failFile(import, file, "is not text in the character set " + visible(charset) + ": nothing of it is added");
    return text;
}

void readContactsOf(Import& import, const std::string& file, int fd) {
    int error = 0;
    std::string buffer(pieceSize, '\0');
    std::optional<std::string_view> piece = readPiece(fd, buffer, error);
    if (!piece) return failFile(import, file, std::string("cannot be read: ") + std::strerror(error));
    if (std::string charset = charsetOf(import, *piece); !charset.empty()) {
        // Another character set is read whole and converted before any reader sees it.
        std::optional<std::string> text = wholeInUtf8(import, file, fd, buffer, std::string(*piece), charset);
        if (!text || text->empty()) return;
        ContactReader reader = formatOf(*text).makeReader();
        std::vector<ReadItem> items;
        reader.feed(*text, items);
        reader.finish(items);
        return takeItems(import, file, items);
    }
    if (std::size_t zero = piece->find('\0'); zero != std::string_view::npos)
        return failFile(import, file, "is no text file (a byte 0 at byte " + std::to_string(zero + 1) +
                                          "): nothing of it is added");
    ContactReader reader = formatOf(*piece).makeReader();
    std::vector<ReadItem> items;
    while (!piece->empty()) {
        reader.feed(*piece, items);
        takeItems(import, file, items);
        piece = readPiece(fd, buffer, error);
        if (!piece) return failFile(import, file, std::string("cannot be read to its end: ") +
                                                      std::strerror(error) + "; nothing after that is added");
    }
    reader.finish(items);
    takeItems(import, file, items);
}

void readFile(Import& import, const std::string& path) {
    std::string file = host::visibleText(path);
    if (path == "-") return readContactsOf(import, "(standard input)", host::standardInput);
    host::OpenedFile opened = host::openDiskFile(path, host::DiskOpen::read);
    if (opened.error == EISDIR) return failFile(import, file, "is a directory");
    if (opened.fd < 0)
        return failFile(import, file, std::string("cannot be opened: ") + std::strerror(opened.error));
    readContactsOf(import, file, opened.fd);
    host::closeDiskFile(opened.fd);
}

// Appends the new records, or with dryRun only finds them; false (with the reason said) when
// CONTACTS.TXT ends inside a record.
bool addNewRecords(Import& import, bool dryRun) {
    try {
        contacts::appendNewRecords(import.records, !dryRun, import.fresh);
    } catch (const console::RunTimeError& error) {
        say("cannot add to " + contactsFilePlace() + ": " + errorMeaning(error) + "; " +
            std::to_string(import.fresh.written) + " of the " + std::to_string(import.fresh.added.size()) +
            " new records were added before that");
        import.tally.added = import.fresh.written;
        import.tally.failed = true;
        return true;
    }
    if (std::optional<std::size_t> cut = import.fresh.incompleteRecord) {
        say(contactsFileName + ": record " + std::to_string(*cut) +
            " is incomplete (the file ends inside it), so a record added after it would "
            "not read back; nothing is added until the file is mended");
        import.tally.failed = true;
        return false;
    }
    import.tally.added = dryRun ? import.fresh.added.size() : import.fresh.written;
    import.tally.duplicates = import.records.size() - import.fresh.added.size();
    return true;
}

// The records a dry run would add, as the lines that CONTACTS.TXT would get, in UTF-8.
void showRecords(const Import& import) {
    std::string shown;
    for (std::size_t position : import.fresh.added)
        shown += host::cp437ToUtf8(storedLine(import.records[position])) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
}

void saySummary(const Tally& tally, bool dryRun) {
    std::string summary = std::to_string(tally.added) + (dryRun ? " would be added, " : " added, ") +
                          std::to_string(tally.duplicates) + " skipped as duplicates, " +
                          std::to_string(tally.refused) + " refused";
    if (tally.withoutNumber > 0)
        summary += ", " + std::to_string(tally.withoutNumber) + " without a telephone number";
    if (tally.faxOrPager > 0)
        summary += ", " + std::to_string(tally.faxOrPager) + (tally.faxOrPager == 1 ? " fax or pager number" : " fax or pager numbers") +
                   " left out (--all adds them)";
    if (dryRun) summary += " (dry run: " + contactsFileName + " is not changed)";
    say(summary);
}

}  // namespace

int importContacts(const ImportOptions& options) {
    Import import;
    import.options = &options;
    for (const std::string& path : options.files) readFile(import, path);
    if (!import.records.empty() && addNewRecords(import, options.dryRun) && options.dryRun)
        showRecords(import);
    saySummary(import.tally, options.dryRun);
    return import.tally.failed || import.tally.refused > 0 ? 1 : 0;
}

}  // namespace callbookcontacts
