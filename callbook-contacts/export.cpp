// export.cpp: `callbook-contacts export`. Reads CONTACTS.TXT four fields at a time with
// readFields, as the search does, and writes each record to standard output as it is read:
// CSV rows after a header, or vCard 4.0 cards, one card for the records in a row that share
// last and first name. A record that the reading rules cannot read whole (the file ends
// inside it) is reported with its number; every record before it has been written.

#include <cstring>
#include <string>
#include <vector>

#include "callbook-contacts/convert.h"
#include "callbook-contacts/records.h"
#include "callbook-contacts/uid.h"
#include "callbook-contacts/writers.h"
#include "console/errors.h"
#include "host/fdio.h"

namespace callbookcontacts {
namespace {

constexpr std::size_t outputChunk = 64 * 1024;

// Standard output, written in large pieces; false once a write has failed.
struct Output {
    std::string pending;
    bool failed = false;
    int lastErrno = 0;
};

void flush(Output& out) {
    if (!out.failed && !out.pending.empty()) {
        out.lastErrno = host::writeAll(host::standardOutput, out.pending);
        out.failed = out.lastErrno != 0;
    }
    out.pending.clear();
}

void put(Output& out, const std::string& text) {
    out.pending += text;
    if (out.pending.size() >= outputChunk) flush(out);
}

// Gathers the records of one card for the vCard form.
struct CardGroup {
    std::vector<ContactRecord> records;
};

void putRecord(Output& out, CardGroup& group, ExportFormat format, ContactRecord record) {
    if (format == ExportFormat::csv) return put(out, csvRowOf(record));
    if (!group.records.empty() && !sameName(group.records[0], record)) {
        put(out, vcardOf(group.records, recordUrn(group.records[0])));
        group.records.clear();
    }
    group.records.push_back(std::move(record));
}

// Writes every whole record; false when the file ends inside one.
bool exportRecords(Output& out, ExportFormat format) {
    CardGroup group;
    ContactRecord record;
    std::size_t count = 0;
    bool whole = true;
    try {
        while (!contacts::atContactsEnd()) {
            contacts::readRecord(record);
            ++count;
            putRecord(out, group, format, record);
        }
    } catch (const console::RunTimeError& error) {
        if (error.errorNumber != console::err::inputPastEndOfFile) throw;
        say(contactsFileName + ": record " + std::to_string(count + 1) +
            " is incomplete (the file ends inside it) and is not exported");
        whole = false;
    }
    if (!group.records.empty()) put(out, vcardOf(group.records, recordUrn(group.records[0])));
    return whole;
}

}  // namespace

int exportContacts(ExportFormat format) {
    try {
        contacts::openContacts(console::OpenMode::input);
    } catch (const console::RunTimeError& error) {
        if (error.errorNumber != console::err::fileNotFound) throw;
        say("there is no " + contactsFilePlace());
        return 1;
    }
    Output out;
    if (format == ExportFormat::csv) put(out, csvHeader());
    bool whole = exportRecords(out, format);
    contacts::closeContacts();
    flush(out);
    if (out.failed) {
        say(std::string("cannot write to standard output: ") + std::strerror(out.lastErrno));
        return 1;
    }
    return whole ? 0 : 1;
}

}  // namespace callbookcontacts
