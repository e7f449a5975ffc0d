// import.cpp: `callbook-convert import`. Reads every file given (vCard or CSV, told apart by
// their first line) whole before anything is written, turns each contact into records by
// the rules of typed entry, leaves out records that CONTACTS.TXT (or this import) has
// already, and appends the rest with writeFields, one whole line each. A contacts file
// whose last record is incomplete is not appended to: its fields would run on into the
// first new record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "callbook-contacts/contacts.h"
#include "callbook-contacts/convert.h"
#include "callbook-contacts/formats.h"
#include "callbook-contacts/records.h"
#include "console/errors.h"
#include "console/fields.h"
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
    bool failed = false;  // a file could not be read, or CONTACTS.TXT not written
};

using RecordSet = std::set<ContactRecord>;

struct Import {
    RecordSet known;  // in the file already, or to be added
    std::vector<RecordSet::const_iterator> toAdd;  // into known, in the order of the files
    Tally tally;
};

// The records CONTACTS.TXT holds; false (with the reason said) when a new record appended to
// it would not read back as written.
bool readKnownRecords(Import& import) {
    try {
        contacts::openContacts(console::OpenMode::input);
    } catch (const console::RunTimeError& error) {
        if (error.errorNumber == console::err::fileNotFound) return true;
        throw;
    }
    ContactRecord record;
    std::size_t count = 0;
    try {
        while (!contacts::atContactsEnd()) {
            contacts::readRecord(record);
            ++count;
            import.known.insert(record);
        }
    } catch (const console::RunTimeError& error) {
        contacts::closeContacts();
        if (error.errorNumber != console::err::inputPastEndOfFile) throw;
        say(contactsFileName + ": record " + std::to_string(count + 1) +
            " is incomplete (the file ends inside it), so a record added after it would "
            "not read back; nothing is added until the file is mended");
        return false;
    }
    contacts::closeContacts();
    return true;
}

void takeContact(Import& import, const std::string& file, const ImportedContact& contact) {
    BuiltContact built = recordsOf(contact);
    std::string where = file + ":" + std::to_string(contact.line) + ": " + shownName(contact) + ": ";
    for (const std::string& note : built.notes) say(where + note);
    if (built.refusal) {
        say(where + *built.refusal + "; the contact is not added");
        ++import.tally.refused;
        return;
    }
    if (built.records.empty()) ++import.tally.withoutNumber;
    for (ContactRecord& record : built.records) {
        auto [place, isNew] = import.known.insert(std::move(record));
        if (!isNew) {
            ++import.tally.duplicates;
            continue;
        }
        import.toAdd.push_back(place);
        ++import.tally.added;
    }
}

void takeItems(Import& import, const std::string& file, std::vector<ReadItem>& items) {
    for (const ReadItem& item : items) {
        if (const auto* problem = std::get_if<ReadProblem>(&item)) {
            say(file + ":" + std::to_string(problem->line) + ": " + problem->message);
            ++import.tally.refused;
        } else {
            takeContact(import, file, std::get<ImportedContact>(item));
        }
    }
    items.clear();
}

// Reads up to size bytes, fewer only at the end of the file; none on a read error.
std::optional<std::string> readPiece(int fd, std::size_t size) {
    std::string piece(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, piece.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    piece.resize(got);
    return piece;
}

void failFile(Import& import, const std::string& file, const std::string& why) {
    say(file + ": " + why);
    import.tally.failed = true;
}

void readContactsOf(Import& import, const std::string& file, int fd) {
    std::optional<std::string> piece = readPiece(fd, pieceSize);
    if (!piece) return failFile(import, file, std::string("cannot be read: ") + std::strerror(errno));
    if (std::size_t zero = piece->find('\0'); zero != std::string::npos)
        return failFile(import, file, "is no text file (a byte 0 at byte " + std::to_string(zero + 1) +
                                          "): nothing of it is added");
    ContactReader reader = formatOf(*piece).makeReader();
    std::vector<ReadItem> items;
    while (!piece->empty()) {
        reader.feed(*piece, items);
        takeItems(import, file, items);
        piece = readPiece(fd, pieceSize);
        if (!piece) return failFile(import, file, std::string("cannot be read to its end: ") +
                                                      std::strerror(errno) + "; nothing after that is added");
    }
    reader.finish(items);
    takeItems(import, file, items);
}

void readFile(Import& import, const std::string& path) {
    std::string file = visible(path);
    if (path == "-") return readContactsOf(import, "(standard input)", STDIN_FILENO);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failFile(import, file, std::string("cannot be opened: ") + std::strerror(errno));
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) failFile(import, file, "is a directory");
    else readContactsOf(import, file, fd);
    close(fd);
}

void writeRecords(Import& import) {
    std::size_t written = 0;
    try {
        contacts::openContacts(console::OpenMode::append);
        for (RecordSet::const_iterator place : import.toAdd) {
            contacts::writeRecord(*place);
            ++written;
        }
        contacts::closeContacts();
    } catch (const console::RunTimeError& error) {
        console::closeAllChannels();
        say("cannot add to " + contactsFilePlace() + ": " + errorMeaning(error) + "; " +
            std::to_string(written) + " of the " + std::to_string(import.toAdd.size()) +
            " new records were added before that");
        import.tally.added = written;
        import.tally.failed = true;
    }
}

// The records a dry run would add, as the lines that CONTACTS.TXT would get, in UTF-8.
void showRecords(const std::vector<RecordSet::const_iterator>& records) {
    std::string shown;
    for (RecordSet::const_iterator place : records) {
        const ContactRecord& r = *place;
        shown += "\"" + host::cp437ToUtf8(r.lastName) + "\",\"" + host::cp437ToUtf8(r.firstName) +
                 "\",\"" + host::cp437ToUtf8(r.areaCode) + "\",\"" + host::cp437ToUtf8(r.phoneNumber) + "\"\n";
    }
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
}

void saySummary(const Tally& tally, bool dryRun) {
    std::string summary = std::to_string(tally.added) + (dryRun ? " would be added, " : " added, ") +
                          std::to_string(tally.duplicates) + " skipped as duplicates, " +
                          std::to_string(tally.refused) + " refused";
    if (tally.withoutNumber > 0)
        summary += ", " + std::to_string(tally.withoutNumber) + " without a telephone number";
    if (dryRun) summary += " (dry run: " + contactsFileName + " is not changed)";
    say(summary);
}

}  // namespace

int importContacts(const ImportOptions& options) {
    Import import;
    bool appendable = readKnownRecords(import);
    for (const std::string& path : options.files) readFile(import, path);
    if (!appendable) {
        import.tally.added = 0;
        import.tally.failed = true;
    } else if (options.dryRun) {
        showRecords(import.toAdd);
    } else if (!import.toAdd.empty()) {
        writeRecords(import);
    }
    saySummary(import.tally, options.dryRun);
    return import.tally.failed || import.tally.refused > 0 ? 1 : 0;
}

}  // namespace callbookcontacts
