// transaction.cpp: the contacts file under one exclusive lock. The file's bytes are read
// whole and taken apart by the record reader on a channel over them; writes go out in
// blocks of about a megabyte, each with the terminating signals held off, so that a killed
// import leaves whole records.
#include "contacts/transaction.h"

#include <algorithm>
#include <cerrno>

#include "console/channels.h"
#include "console/dosnames.h"
#include "console/errors.h"
#include "console/fields.h"
#include "console/fileerrors.h"
#include "console/wholerecords.h"
#include "contacts/contactsfile.h"
#include "contacts/recordindex.h"
#include "host/diskfile.h"
#include "host/sharedfile.h"
#include "host/signals.h"

namespace contacts {
namespace {

constexpr console::Channel bytesChannel = 255;  // the file's bytes, while they are read
constexpr std::size_t writeBlock = 1 << 20;
constexpr std::string_view lineEnd = "\r\n";

// The contacts file held under its whole-file lock (unlocked only where the file system
// has no such locks), and where lines added to it go.
struct HeldContacts {
    std::string path;
    host::LockedFile file;
    std::int64_t end = 0;
    HeldContacts() = default;
    HeldContacts(const HeldContacts&) = delete;
    HeldContacts& operator=(const HeldContacts&) = delete;
    ~HeldContacts() { host::releaseFile(file); }
};

[[noreturn]] void failOn(const HeldContacts& held, const char* action, int error,
                         console::FileAction what) {
    console::failOnHost(console::errorNumberFor(error, what, held.path), {action, held.path, error, {}});
}

// Takes the lock of the file at the path; false when there is no file to read (shared).
bool hold(HeldContacts& held, host::LockKind kind) {
    held.path = contactsHostPath();
    bool exclusive = kind == host::LockKind::exclusive;
    held.file = host::lockAtPath(held.path, kind, exclusive ? 0666 : host::mustExist);
    if (held.file.fd >= 0) return true;
    if (!exclusive && held.file.error == ENOENT) return false;
    if (!held.file.lockRefused)
        failOn(held, "open", held.file.error,
               exclusive ? console::FileAction::openAppend : console::FileAction::openInput);
    // A file system without whole-file locks: the file is used unlocked.
    host::OpenedFile opened = host::openDiskFile(
        held.path, exclusive ? host::DiskOpen::randomWrite : host::DiskOpen::read);
    if (opened.fd < 0) failOn(held, "open", opened.error, console::FileAction::openAppend);
    held.file = {opened.fd, 0, false};
    return true;
}

// Writes bytes where lines go (cutting what lies beyond) with the signals held off.
void appendHeld(HeldContacts& held, std::string_view bytes) {
    host::SignalsHeld signals;
    if (int error = host::appendAt(held.file.fd, held.end, {bytes}); error != 0)
        failOn(held, "write", error, console::FileAction::writeData);
    held.end += static_cast<std::int64_t>(bytes.size());
}

// Mends the last line of the exclusively held file at once (an unfinished tail moved out
// and cut off, a whole one given its line end).
void mendHeld(HeldContacts& held) {
    console::MendedEnd mended = console::mendLastLine(held.file.fd, held.path,
                                                      console::dataEndForAppend(held.file.fd), fieldCount);
    held.end = mended.end;
    if (!mended.movedTo.empty() || !mended.lineEnd.empty()) appendHeld(held, mended.lineEnd);
    if (!mended.movedTo.empty()) reportTornLine(mended.movedTo);
}

std::string heldBytes(const HeldContacts& held, std::int64_t size) {
    std::string bytes;
    if (int error = host::readAt(held.file.fd, 0, static_cast<std::size_t>(std::max<std::int64_t>(0, size)), bytes);
        error != 0)
        failOn(held, "read", error, console::FileAction::openInput);
    return bytes;
}

RecordFields fieldsOfViews(const console::FieldViews& record) {
    RecordFields fields;
    std::copy_n(record.fields.begin(), fieldCount, fields.begin());
    return fields;
}

// Gives each record of bytes to each, in order; the number of the record that the data
// ends inside, if it does.
std::optional<std::size_t> forEachRecord(std::string bytes,
                                         const std::function<void(const RecordFields&)>& each) {
    console::openBytesChannel(bytesChannel, std::move(bytes));
    struct Closer {
        ~Closer() {
            try {
                console::closeChannel({bytesChannel});
            } catch (const console::RunTimeError&) {  // nothing is written: nothing to lose
            }
        }
    } closer;
    console::FieldViews record;
    std::size_t count = 0;
    try {
        while (!console::atEndOfFile(bytesChannel)) {
            console::readFieldViews(bytesChannel, fieldCount, record);
            ++count;
            each(fieldsOfViews(record));
        }
    } catch (const console::RunTimeError& error) {
        if (error.errorNumber != console::err::inputPastEndOfFile) throw;
        return count + 1;
    }
    return std::nullopt;
}

void addLine(std::string& block, const ContactRecord& record) {
    RecordFields fields = fieldsOf(record);
    console::appendQuotedFields(block, fields);
    block += lineEnd;
}

// The positions of records that no earlier one equals, and an index of them by position.
std::vector<std::size_t> distinctRecords(const std::vector<ContactRecord>& records, RecordIndex& index) {
    std::vector<std::size_t> firsts;
    reserveRecords(index, records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::uint64_t hash = recordHash(fieldsOf(records[i]));
        auto same = [&](std::uint32_t at) { return records[firsts[at]] == records[i]; };
        if (findRecord(index, hash, same) >= 0) continue;
        addRecord(index, hash);
        firsts.push_back(i);
    }
    return firsts;
}

}  // namespace

std::string contactsHostPath() { return console::hostPathOf(console::completeFileName(contactsFileName)); }

void appendNewRecords(const std::vector<ContactRecord>& records, bool write, NewRecords& result) {
    result = {};
    RecordIndex index;
    std::vector<std::size_t> firsts = distinctRecords(records, index);
    std::vector<bool> inFile(firsts.size(), false);
    HeldContacts held;
    if (write) {
        hold(held, host::LockKind::exclusive);
        mendHeld(held);
    } else if (hold(held, host::LockKind::shared)) {
        // Read as the real import would read it, after its mend.
        held.end = console::mendLastLine(held.file.fd, held.path, console::dataEndForAppend(held.file.fd),
                                         fieldCount, false).end;
    }
    if (held.file.fd >= 0) {
        result.incompleteRecord = forEachRecord(heldBytes(held, held.end), [&](const RecordFields& fields) {
            auto same = [&](std::uint32_t at) { return fieldsOf(records[firsts[at]]) == fields; };
            std::int64_t at = findRecord(index, recordHash(fields), same);
            if (at >= 0) inFile[static_cast<std::size_t>(at)] = true;
        });
        if (result.incompleteRecord) return;
    }
    for (std::size_t at = 0; at < firsts.size(); ++at)
        if (!inFile[at]) result.added.push_back(firsts[at]);
    if (!write) return;
    std::string block;
    std::size_t inBlock = 0;
    for (std::size_t position : result.added) {
        addLine(block, records[position]);
        ++inBlock;
        if (block.size() < writeBlock) continue;
        appendHeld(held, block);
        result.written += inBlock;
        block.clear();
        inBlock = 0;
    }
    if (!block.empty()) appendHeld(held, block);
    result.written += inBlock;
}

bool rewriteContacts(const RecordChange& change) {
    HeldContacts held;
    hold(held, host::LockKind::exclusive);
    mendHeld(held);
    std::vector<ContactRecord> records;
    std::optional<std::size_t> incomplete = forEachRecord(heldBytes(held, held.end), [&](const RecordFields& fields) {
        records.push_back(recordOf(fields));
    });
    if (incomplete) console::fail(console::err::inputPastEndOfFile);
    if (!change(records)) return false;
    std::string text;
    for (const ContactRecord& record : records) addLine(text, record);
    host::SignalsHeld signals;
    if (int error = host::replaceFile(held.path, held.file.fd, {text}); error != 0)
        failOn(held, "replace", error, console::FileAction::writeData);
    return true;
}

}  // namespace contacts
