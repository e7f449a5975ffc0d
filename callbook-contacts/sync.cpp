// sync.cpp: the two-way sync with a vdir. The decisions are made in one pass over the status
// entries (cards synchronised before), then the cards new in the vdir, then the records new
// in CONTACTS.TXT; the vdir is written as the decisions fall, CONTACTS.TXT once at the end.
#include "callbook-contacts/sync.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <vector>

#include "callbook-contacts/convert.h"
#include "callbook-contacts/records.h"
#include "callbook-contacts/store.h"
#include "callbook-contacts/uid.h"
#include "callbook-contacts/vcardreader.h"
#include "callbook-contacts/writers.h"
#include "host/filelock.h"
#include "host/files.h"
#include "host/sha1.h"
#include "host/text.h"
#include "host/transliterate.h"
#include "host/wholefiles.h"

namespace callbookcontacts {
namespace {

constexpr std::string_view statusName = ".callbook-contacts.status";
constexpr std::string_view cardSuffix = ".vcf";
constexpr std::string_view statusHeader =
    "# callbook-contacts sync status: card file, SHA-1 of its bytes, UIDs of its records\n";

struct StatusEntry {
    std::string href;
    std::string cardHash;
    std::vector<std::string> uids;
};

struct Card {
    std::string href;
    std::string hash;
    std::string bytes;
    std::vector<ContactRecord> records;  // empty: a card that callbook cannot hold
};

struct Tally {
    std::size_t addedHere = 0, addedThere = 0, changedHere = 0, changedThere = 0;
    std::size_t removedHere = 0, removedThere = 0, conflicts = 0, unheld = 0;
};

struct Sync {
    SyncOptions options;
    std::map<std::string, Card> cards;  // by file name
    std::vector<StatusEntry> status;
    std::vector<StatusEntry> nextStatus;
    std::set<std::string> uidsHere;     // of CONTACTS.TXT's records
    std::set<std::string> attached;     // UIDs that belong to a card of the status
    std::vector<ContactRecord> newHere; // records of CONTACTS.TXT that no card had last time
    std::vector<std::string> written;   // card files written, to be synced to the disk at once
    std::set<std::string> removeHere;   // UIDs to remove from CONTACTS.TXT
    std::vector<ContactRecord> addHere; // records to add to CONTACTS.TXT
    Tally tally;
    bool failed = false;
    bool planning = false;  // a first look that writes nothing and says nothing
};

void tell(const Sync& sync, std::string_view text) {
    if (!sync.planning) say(text);
}

std::string pathIn(const Sync& sync, std::string_view name) {
    return sync.options.directory + "/" + std::string(name);
}

// The records a card gives, as import makes them.
std::vector<ContactRecord> recordsOfCard(std::string_view bytes) {
    std::vector<ContactRecord> records;
    for (const ReadItem& item : readVcardText(bytes)) {
        const auto* read = std::get_if<ImportedContact>(&item);
        if (read == nullptr) continue;
        // Fax and pager numbers are no contacts to call: the card keeps them, callbook not.
        ImportedContact contact = *read;
        std::erase_if(contact.telephones, [](const Telephone& t) { return t.kind != TelephoneKind::voice; });
        BuiltContact built = recordsOf(contact);
        if (built.refusal) continue;
        for (ContactRecord& record : built.records) records.push_back(std::move(record));
    }
    return records;
}

std::vector<std::string> uidsOf(const std::vector<ContactRecord>& records) {
    std::vector<std::string> uids;
    for (const ContactRecord& record : records) uids.push_back(recordUid(record));
    return uids;
}

std::string shownRecordName(const ContactRecord& record) {
    std::string last = host::cp437ToUtf8(record.lastName), first = host::cp437ToUtf8(record.firstName);
    if (first.empty()) return visible(last.empty() ? "(no name)" : last);
    if (last.empty()) return visible(first);
    return visible(last + ", " + first);
}

std::string nameOfCard(const Card& card, const std::vector<ContactRecord>& kept) {
    if (!card.records.empty()) return shownRecordName(card.records.front());
    return kept.empty() ? visible(card.href) : shownRecordName(kept.front());
}

void readCards(Sync& sync) {
    host::DirectoryNames found = host::filesEndingWith(sync.options.directory, cardSuffix);
    for (const std::string& name : found.names) {
        // The status file holds a name a line, its fields between tabs: such a name is left
        // alone like a card that callbook cannot hold.
        if (name.find_first_of("\t\r\n") != std::string::npos) {
            ++sync.tally.unheld;
            continue;
        }
        host::ReadFile file = host::readWholeFile(pathIn(sync, name));
        if (!file.bytes) {
            tell(sync, "sync: " + visible(name) + " cannot be read: " + host::systemErrorText(file.error));
            sync.failed = true;
            continue;
        }
        Card card{name, host::sha1Hex(*file.bytes), std::move(*file.bytes), {}};
        card.records = recordsOfCard(card.bytes);
        sync.cards.emplace(name, std::move(card));
    }
}

std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

void readStatus(Sync& sync) {
    host::ReadFile file = host::readWholeFile(pathIn(sync, statusName));
    if (!file.bytes) return;
    for (const std::string& line : splitAt(*file.bytes, '\n')) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> parts = splitAt(line, '\t');
        if (parts.size() != 3) continue;
        StatusEntry entry{parts[0], parts[1], parts[2].empty() ? std::vector<std::string>{} : splitAt(parts[2], ' ')};
        for (const std::string& uid : entry.uids) sync.attached.insert(uid);
        sync.status.push_back(std::move(entry));
    }
}

std::string statusText(const std::vector<StatusEntry>& entries) {
    std::string text(statusHeader);
    for (const StatusEntry& entry : entries) {
        text += entry.href + "\t" + entry.cardHash + "\t";
        for (std::size_t i = 0; i < entry.uids.size(); ++i) text += (i > 0 ? " " : "") + entry.uids[i];
        text += "\n";
    }
    return text;
}

void writeCard(Sync& sync, const std::string& href, const std::string& bytes) {
    if (sync.options.dryRun) return;
    sync.written.push_back(pathIn(sync, href));
    if (int error = host::replaceFile(pathIn(sync, href), bytes, host::Durability::syncedByCaller); error != 0) {
        tell(sync, "sync: cannot write " + visible(pathIn(sync, href)) + ": " + host::systemErrorText(error));
        sync.failed = true;
    }
}

void removeCard(Sync& sync, const std::string& href) {
    if (sync.options.dryRun) return;
    if (int error = host::removeFile(pathIn(sync, href)); error != 0 && error != ENOENT) {
        tell(sync, "sync: cannot remove " + visible(pathIn(sync, href)) + ": " + host::systemErrorText(error));
        sync.failed = true;
    }
}

// A new card in the vdir for records of one name; its file is named by its UID.
StatusEntry newCardFor(Sync& sync, const std::vector<ContactRecord>& records) {
    std::string uid = recordUid(records.front());
    std::string href = uid + std::string(cardSuffix);
    for (int n = 2; sync.cards.count(href) > 0; ++n) href = uid + "-" + std::to_string(n) + std::string(cardSuffix);
    std::string bytes = vcardOf(records, recordUrn(records.front()));
    writeCard(sync, href, bytes);
    sync.cards[href] = Card{href, host::sha1Hex(bytes), bytes, records};
    return {href, host::sha1Hex(bytes), uidsOf(records)};
}

void addHere(Sync& sync, const std::vector<ContactRecord>& records) {
    for (const ContactRecord& record : records) {
        std::string uid = recordUid(record);
        sync.removeHere.erase(uid);
        if (sync.uidsHere.insert(uid).second) sync.addHere.push_back(record);
    }
}

void removeHere(Sync& sync, const std::vector<std::string>& uids) {
    for (const std::string& uid : uids)
        if (sync.uidsHere.erase(uid) > 0) sync.removeHere.insert(uid);
}

std::vector<std::string> presentHere(const Sync& sync, const std::vector<std::string>& uids) {
    std::vector<std::string> present;
    for (const std::string& uid : uids)
        if (sync.uidsHere.count(uid) > 0) present.push_back(uid);
    return present;
}

// The UID a card carries, for a card that callbook's records make anew.
std::string cardUid(const Card& card) {
    for (const std::string& line : splitAt(card.bytes, '\n')) {
        std::string_view text = host::trimmed(line);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.size() > 4 && host::sameIgnoringCase(text.substr(0, 4), "UID:")) return std::string(text.substr(4));
    }
    return {};
}

// The card's text in content lines, each with the folded lines that continue it.
std::vector<std::string> contentLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        std::string_view line = bytes.substr(start, end - start);
        bool continues = !lines.empty() && (line[0] == ' ' || line[0] == '\t');
        if (continues) lines.back() += line;
        else lines.emplace_back(line);
        start = end;
    }
    return lines;
}

bool isTelephoneLine(std::string_view line) {
    std::size_t nameEnd = line.find_first_of(";:");
    std::string_view name = line.substr(0, nameEnd);
    if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    return host::sameIgnoringCase(name, "TEL");
}

std::string joined(const std::vector<std::string>& lines, std::size_t without) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i != without) text += lines[i];
    return text;
}

// The card without the TEL lines whose records are no longer in CONTACTS.TXT; everything
// else of it (addresses, mail, photos, its UID) stays as the phone wrote it.
std::string withoutRemovedTelephones(const std::string& bytes, const std::vector<std::string>& present) {
    std::vector<std::string> lines = contentLines(bytes);
    std::vector<std::string> with = uidsOf(recordsOfCard(bytes));
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (!isTelephoneLine(lines[i])) continue;
        std::vector<std::string> without = uidsOf(recordsOfCard(joined(lines, i)));
        bool gone = std::any_of(with.begin(), with.end(), [&](const std::string& uid) {
            return std::find(without.begin(), without.end(), uid) == without.end() &&
                   std::find(present.begin(), present.end(), uid) == present.end();
        });
        if (!gone) continue;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        with = std::move(without);
    }
    return joined(lines, lines.size());
}

bool sameNumber(const ContactRecord& a, const ContactRecord& b) {
    return a.areaCode == b.areaCode && a.phoneNumber == b.phoneNumber;
}

// Records new here that stand for this card's records that went from CONTACTS.TXT: the same
// name with another number, or the same number under a corrected name, as an edit leaves
// them. They change the card instead of removing it and adding another, so that what the
// card holds beyond callbook's fields stays.
std::vector<ContactRecord> replacementsFor(Sync& sync, const Card& card, const std::vector<std::string>& present) {
    std::vector<ContactRecord> gone;
    for (const ContactRecord& record : card.records)
        if (std::find(present.begin(), present.end(), recordUid(record)) == present.end()) gone.push_back(record);
    std::vector<ContactRecord> replacements;
    for (const ContactRecord& old : gone) {
        for (const ContactRecord& candidate : sync.newHere) {
            std::string uid = recordUid(candidate);
            if (sync.attached.count(uid) > 0 || (!sameName(old, candidate) && !sameNumber(old, candidate))) continue;
            sync.attached.insert(uid);
            replacements.push_back(candidate);
            break;
        }
    }
    return replacements;
}

// The card with the TEL lines of the records gone here taken out and those of their
// replacements put in, and the name of the replacements when it changed; the rest of it
// stays as written.
std::string rebuiltCard(const Card& card, const std::vector<std::string>& present,
                        const std::vector<ContactRecord>& replacements) {
    std::string bytes = withoutRemovedTelephones(card.bytes, present);
    if (replacements.empty()) return bytes;
    std::vector<std::string> lines = contentLines(bytes);
    std::vector<std::string> made = contentLines(vcardOf(replacements, ""));
    bool renamed = card.records.empty() || !sameName(card.records.front(), replacements.front());
    auto isName = [](std::string_view line) {
        return host::sameIgnoringCase(line.substr(0, 2), "N:") || host::sameIgnoringCase(line.substr(0, 2), "N;") ||
               host::sameIgnoringCase(line.substr(0, 3), "FN:") || host::sameIgnoringCase(line.substr(0, 3), "FN;");
    };
    if (renamed) std::erase_if(lines, isName);
    auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return host::sameIgnoringCase(host::trimmed(line).substr(0, 9), "END:VCARD");
    });
    std::vector<std::string> added;
    for (const std::string& line : made)
        if (isTelephoneLine(line) || (renamed && isName(line))) added.push_back(line);
    lines.insert(end, added.begin(), added.end());
    return joined(lines, lines.size());
}

using RecordsByUid = std::map<std::string, ContactRecord>;

// One line for each contact that the sync carries: "sync: Doe, Jane: added there (x.vcf)".
void report(const Sync& sync, std::string_view what, const ContactRecord& record, const std::string& href) {
    tell(sync, "sync: " + shownRecordName(record) + ": " + (sync.options.dryRun ? "would be " : "") +
                   std::string(what) + " (" + visible(href) + ")");
}

void carryEntry(Sync& sync, const StatusEntry& entry, const RecordsByUid& here) {
    auto found = sync.cards.find(entry.href);
    bool goneThere = found == sync.cards.end();
    bool changedThere = !goneThere && found->second.hash != entry.cardHash;
    std::vector<std::string> present = presentHere(sync, entry.uids);
    bool goneHere = present.empty() && !entry.uids.empty();
    bool changedHere = !goneHere && present.size() != entry.uids.size();
    if (goneThere && (goneHere || !changedHere)) {
        // Removed there (and perhaps here too): it goes from CONTACTS.TXT.
        if (!present.empty()) {
            removeHere(sync, present);
            ++sync.tally.removedHere;
            report(sync, "removed here", here.at(present.front()), entry.href);
        }
        return;
    }
    std::vector<ContactRecord> replacements;
    if (!goneThere && !changedThere && (goneHere || changedHere))
        replacements = replacementsFor(sync, found->second, present);
    if (!replacements.empty()) {
        goneHere = false;
        changedHere = true;
    }
    if (goneHere && !changedThere) {
        if (!found->second.records.empty()) report(sync, "removed there", found->second.records.front(), entry.href);
        removeCard(sync, entry.href);
        sync.cards.erase(entry.href);
        ++sync.tally.removedThere;
        return;
    }
    std::vector<ContactRecord> kept;
    for (const std::string& uid : present) kept.push_back(here.at(uid));
    if (goneThere) {
        // Removed there, changed here: the numbers left here go there again as a new card.
        sync.nextStatus.push_back(newCardFor(sync, kept));
        ++sync.tally.addedThere;
        report(sync, "added there", kept.front(), sync.nextStatus.back().href);
        return;
    }
    Card& card = found->second;
    if (changedThere && changedHere) {
        ++sync.tally.conflicts;
        tell(sync, "sync: " + nameOfCard(card, kept) + " was changed both here and in " + visible(card.href) +
            "; both versions are kept");
    } else if (changedThere && goneHere) {
        tell(sync, "sync: " + nameOfCard(card, kept) + " was removed here but changed in " + visible(card.href) +
            "; it is added here again");
    }
    if (changedThere) {
        // The card wins over what it was; records kept here only stay as they are.
        std::vector<std::string> now = uidsOf(card.records);
        std::vector<std::string> dropped;
        if (!changedHere && !goneHere)
            for (const std::string& uid : entry.uids)
                if (std::find(now.begin(), now.end(), uid) == now.end()) dropped.push_back(uid);
        removeHere(sync, dropped);
        addHere(sync, card.records);
        ++sync.tally.changedHere;
        if (!card.records.empty()) report(sync, "changed here", card.records.front(), card.href);
        if (!card.records.empty()) sync.nextStatus.push_back({card.href, card.hash, now});
        else ++sync.tally.unheld;
        if (changedHere) {
            std::vector<ContactRecord> onlyHere;
            for (const ContactRecord& record : kept)
                if (std::find(now.begin(), now.end(), recordUid(record)) == now.end()) onlyHere.push_back(record);
            if (!onlyHere.empty()) sync.nextStatus.push_back(newCardFor(sync, onlyHere));
        }
        return;
    }
    if (changedHere) {
        std::vector<ContactRecord> now = kept;
        now.insert(now.end(), replacements.begin(), replacements.end());
        std::string bytes = rebuiltCard(card, present, replacements);
        std::vector<ContactRecord> left = recordsOfCard(bytes);
        if (uidsOf(left) != uidsOf(now)) {
            // The card's numbers are not one line each as read: callbook's records make it anew.
            std::string uid = cardUid(card);
            bytes = vcardOf(now, uid.empty() ? recordUrn(now.front()) : uid);
            left = now;
        }
        writeCard(sync, card.href, bytes);
        card = Card{card.href, host::sha1Hex(bytes), bytes, left};
        ++sync.tally.changedThere;
        report(sync, "changed there", left.front(), card.href);
        sync.nextStatus.push_back({card.href, card.hash, uidsOf(left)});
        return;
    }
    sync.nextStatus.push_back(entry);
}

void takeNewCards(Sync& sync, const std::set<std::string>& known) {
    for (auto& [href, card] : sync.cards) {
        if (known.count(href) > 0) continue;
        if (card.records.empty()) {
            ++sync.tally.unheld;
            continue;
        }
        std::size_t before = sync.addHere.size();
        addHere(sync, card.records);
        if (sync.addHere.size() > before) {
            ++sync.tally.addedHere;
            report(sync, "added here", card.records.front(), href);
        }
        std::vector<std::string> uids = uidsOf(card.records);
        for (const std::string& uid : uids) sync.attached.insert(uid);
        sync.nextStatus.push_back({href, card.hash, uids});
    }
}

// Records of CONTACTS.TXT that no card holds: the records of one name in a row make a card.
void sendNewRecords(Sync& sync, const std::vector<ContactRecord>& records) {
    std::vector<ContactRecord> group;
    auto flush = [&] {
        if (group.empty()) return;
        sync.nextStatus.push_back(newCardFor(sync, group));
        ++sync.tally.addedThere;
        report(sync, "added there", group.front(), sync.nextStatus.back().href);
        group.clear();
    };
    std::set<std::string> sent;
    for (const ContactRecord& record : records) {
        std::string uid = recordUid(record);
        if (sync.attached.count(uid) > 0 || !sent.insert(uid).second) continue;
        if (!group.empty() && !sameName(group[0], record)) flush();
        group.push_back(record);
    }
    flush();
}

// Whether a side that had synchronised contacts has none now: then every one of them would
// be removed from the other side, which is more often a lost disk or a wrong folder than a
// wish.
bool sideEmptied(const Sync& sync, const std::vector<ContactRecord>& records) {
    if (sync.status.empty()) return false;
    bool cardsGone = std::none_of(sync.status.begin(), sync.status.end(),
                                  [&](const StatusEntry& entry) { return sync.cards.count(entry.href) > 0; });
    return records.empty() || cardsGone;
}

void sayTally(const Sync& sync) {
    const Tally& t = sync.tally;
    std::string summary = std::string("sync") + (sync.options.dryRun ? " (dry run, nothing changed)" : "") + ": " +
                          std::to_string(t.addedHere) + " added here, " + std::to_string(t.addedThere) +
                          " added there, " + std::to_string(t.changedHere) + " changed here, " +
                          std::to_string(t.changedThere) + " changed there, " + std::to_string(t.removedHere) +
                          " removed here, " + std::to_string(t.removedThere) + " removed there";
    if (t.conflicts > 0) summary += ", " + std::to_string(t.conflicts) + " changed on both sides (both kept)";
    if (t.unheld > 0)
        summary += ", " + std::to_string(t.unheld) + " cards left as they are (no number, or a name code page 437 cannot hold)";
    say(summary);
}

bool applyHere(Sync& sync, std::vector<ContactRecord>& records) {
    std::size_t before = records.size();
    if (!sync.removeHere.empty())
        std::erase_if(records, [&](const ContactRecord& r) { return sync.removeHere.count(recordUid(r)) > 0; });
    records.insert(records.end(), sync.addHere.begin(), sync.addHere.end());
    return !sync.options.dryRun && (records.size() != before || !sync.addHere.empty());
}

// Decides and carries out the sync of the vdir as read (status and cards) with records.
bool runSync(Sync& sync, std::vector<ContactRecord>& records) {
    RecordsByUid here;
    for (const ContactRecord& record : records) {
        std::string uid = recordUid(record);
        sync.uidsHere.insert(uid);
        here.emplace(uid, record);
        if (sync.attached.count(uid) == 0) sync.newHere.push_back(record);
    }
    if (sideEmptied(sync, records) && !sync.options.forceDelete) {
        tell(sync, "sync: " + std::string(records.empty() ? contactsFileName : "the directory " + visible(sync.options.directory)) +
            " has no contact left that was synchronised; nothing is removed on the other side. If that is what "
            "you want, run again with --force-delete");
        sync.failed = true;
        return false;
    }
    std::set<std::string> known;
    for (const StatusEntry& entry : sync.status) {
        known.insert(entry.href);
        carryEntry(sync, entry, here);
    }
    takeNewCards(sync, known);
    sendNewRecords(sync, records);
    bool changed = applyHere(sync, records);
    // The cards reach the disk before the status that says they are there.
    if (!sync.options.dryRun)
        if (int error = host::syncFiles(sync.written, sync.options.directory); error != 0) {
            tell(sync, "sync: the cards may not have reached the disk: " + host::systemErrorText(error));
            sync.failed = true;
        }
    if (!sync.options.dryRun)
        if (int error = host::replaceFile(pathIn(sync, statusName), statusText(sync.nextStatus)); error != 0) {
            tell(sync, "sync: cannot write the status file: " + host::systemErrorText(error));
            sync.failed = true;
        }
    return changed;
}

// A card or the status file, as the sync replaces them.
bool isSyncedFile(std::string_view name) { return name.ends_with(cardSuffix) || name == statusName; }

// A first look without the contacts file's lock tells whether the sync brings anything
// here: when it does not (the usual sync), CONTACTS.TXT is only read, and a record that
// callbook adds meanwhile waits for the next sync. Otherwise the sync runs again under the
// lock, on the records as they are then.
bool bringsNothingHere(const Sync& sync, const StoredRecords& stored) {
    if (stored.incomplete) return false;
    Sync plan = sync;  // the vdir as read, decided on without writing
    plan.options.dryRun = true;
    plan.planning = true;
    std::vector<ContactRecord> records = stored.records;
    runSync(plan, records);
    return plan.addHere.empty() && plan.removeHere.empty();
}

void syncUnderLock(Sync& sync) {
    // What a sync killed in the middle of a write left beside the files; the lock held keeps
    // any other sync from writing now.
    if (!sync.options.dryRun) host::removeLeftReplacements(sync.options.directory, isSyncedFile);
    readStatus(sync);
    readCards(sync);
    StoredRecords stored = readContactRecords();
    if (sync.options.dryRun || bringsNothingHere(sync, stored)) {
        runSync(sync, stored.records);
        return;
    }
    rewriteContacts([&](std::vector<ContactRecord>& current) { return runSync(sync, current); });
}

}  // namespace

int syncContacts(const SyncOptions& options) {
    Sync sync;
    sync.options = options;
    if (!host::isDirectory(options.directory)) {
        if (int error = host::makeDirectory(options.directory); error != 0) {
            say("sync: cannot make the directory " + visible(options.directory) + ": " + host::systemErrorText(error));
            return 1;
        }
    }
    host::HeldLock vdirLock = host::lockExclusive(options.directory);
    if (vdirLock.fd < 0) {
        say("sync: cannot lock " + visible(options.directory) + ": " + host::systemErrorText(vdirLock.error));
        return 1;
    }
    try {
        syncUnderLock(sync);
    } catch (...) {
        host::releaseLock(vdirLock);
        throw;
    }
    host::releaseLock(vdirLock);
    sayTally(sync);
    return sync.failed ? 1 : 0;
}

}  // namespace callbookcontacts
