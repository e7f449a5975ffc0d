// store.cpp: the store as bytes. A list of changes is played on slots, one per name it
// touches, found in one pass over the store by a case-blind hash of the name; the store's
// other lines are never taken apart, and a rewrite writes their runs straight from the
// mapped store around the lines that change. The file work (locks at the path, the mapped
// read, appends, replacements) is host/sharedfile's.
#include "macros/store.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "host/fdio.h"
#include "host/files.h"
#include "host/sharedfile.h"
#include "host/signals.h"
#include "host/text.h"
#include "macros/linemarks.h"

namespace macros {
namespace {

[[noreturn]] void failWith(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

// ---- Lines ----------------------------------------------------------------------------

// A line of store bytes: a macro when a name comes before its first "=".
struct Line {
    std::string_view name;
    std::string_view text;
    bool isMacro = false;
};

// The line as it stands, its LF and a CR before it dropped.
Line lineOf(std::string_view raw) {
    Line line;
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::size_t equals = raw.find('=');
    line.isMacro = equals != std::string_view::npos && equals > 0;
    if (line.isMacro) {
        line.name = raw.substr(0, equals);
        line.text = raw.substr(equals + 1);
    }
    return line;
}

// Steps through store bytes a line at a time; the last one needs no line end.
struct LineCursor {
    std::string_view bytes;
    std::size_t position = 0;

    bool next(Line& line) {
        if (position >= bytes.size()) return false;
        const char* start = bytes.data() + position;
        std::size_t left = bytes.size() - position;
        const void* found = std::memchr(start, '\n', left);
        std::size_t length =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) + 1 : left;
        line = lineOf(std::string_view(start, length));
        position += length;
        return true;
    }
};

// Whether a line is in the store's own form: a name, "=", the text, CR LF.
bool inOwnForm(std::string_view bytes, const LineMarks& line) {
    return line.equals != std::string_view::npos && line.equals > line.start &&
           line.end - line.start >= 2 && bytes[line.end - 2] == '\r';
}

void appendMacroLine(std::string& out, std::string_view name, std::string_view text) {
    out.append(name).append(1, '=').append(text).append("\r\n");
}

// ---- Slots ----------------------------------------------------------------------------

// FNV-1a of the upper-cased name.
struct NameHash {
    std::size_t operator()(std::string_view name) const {
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : name) {
            hash = (hash ^ static_cast<unsigned char>(host::upperLetter(c))) * 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        return host::sameIgnoringCase(a, b);
    }
};

// A macro line of the store that belongs to a touched name, and what the changes make of it.
struct StoreEntry {
    std::string_view name;  // as it is to be written
    std::string_view text;
    bool present = true;
};

// One name that the changes touch: its lines in the store, in order (one, unless the store
// was made by hand), and the macro the changes add at the end when none of those is left.
struct Slot {
    std::vector<StoreEntry> entries;
    bool added = false;
    std::string_view addedName;
    std::string_view addedText;
    std::size_t addedOrder = 0;

    // The macro that a change meets: the first one left.
    StoreEntry* current() {
        for (StoreEntry& entry : entries) {
            if (entry.present) return &entry;
        }
        return nullptr;
    }
};

// The first letters and the lengths of the touched names, ignoring case: a line whose name
// differs in either is passed over without hashing its name, which is nearly every line of a
// large store when a few macros change, even where all names begin alike.
struct NameFilter {
    static constexpr std::size_t longest = 63;  // longer names all share the last length
    std::bitset<256> letters;
    std::bitset<longest + 1> lengths;

    static unsigned char keyOf(char c) { return static_cast<unsigned char>(host::upperLetter(c)); }
    void add(std::string_view name) {
        letters.set(keyOf(name.front()));
        lengths.set(std::min(name.size(), longest));
    }
    bool mayBe(std::string_view name) const {
        return lengths.test(std::min(name.size(), longest)) && letters.test(keyOf(name.front()));
    }
};

using SlotTable = std::unordered_map<std::string_view, Slot, NameHash, NameEqual>;

// A clear drops everything before it: only the changes after the last one count, on an
// empty store.
std::size_t firstCountingChange(const ChangeList& changes) {
    for (std::size_t i = changes.size(); i > 0; --i) {
        if (changes[i - 1].kind == StoreChange::Kind::clear) return i;
    }
    return 0;
}

// Returns whether the change alters a line of the store.
bool playChange(Slot& slot, const StoreChange& change, std::size_t& addedCount) {
    StoreEntry* entry = slot.current();
    if (change.kind == StoreChange::Kind::remove) {
        if (entry != nullptr) entry->present = false;
        else slot.added = false;
        return entry != nullptr;
    }
    if (entry != nullptr) {
        bool same = entry->name == change.name && entry->text == change.text;
        entry->name = change.name;
        entry->text = change.text;
        return !same;
    }
    if (!slot.added) slot.addedOrder = addedCount++;
    slot.added = true;
    slot.addedName = change.name;
    slot.addedText = change.text;
    return false;
}

std::vector<const Slot*> addedInOrder(const SlotTable& slots) {
    std::vector<const Slot*> added;
    for (const auto& [name, slot] : slots) {
        if (slot.added) added.push_back(&slot);
    }
    std::sort(added.begin(), added.end(),
              [](const Slot* a, const Slot* b) { return a->addedOrder < b->addedOrder; });
    return added;
}

// A line of the store that a rewrite does not copy as it stands: a line of a touched name,
// or one not in the store's own form (not a macro, or LF alone at its end), which the
// rewrite leaves out or writes in that form.
struct TouchedLine {
    std::size_t start = 0;
    std::size_t end = 0;  // just after its LF
    const Slot* slot = nullptr;  // a touched name's line: its slot ...
    std::size_t entry = 0;       // ... and which of its entries
};

// The lines that the changes may touch, and the lines a rewrite cannot copy, in one pass
// over the whole lines of the store (each ends with LF). Most lines cost their marks and a
// look at the first letter and the length of their name.
std::vector<TouchedLine> scanStore(std::string_view base, SlotTable& slots,
                                   const NameFilter& filter) {
    std::vector<TouchedLine> touchedLines;
    forEachLine(base, [&](const LineMarks& marks) {
        bool ownForm = inOwnForm(base, marks);
        bool isMacro = marks.equals != std::string_view::npos && marks.equals > marks.start;
        if (isMacro) {
            std::string_view name = base.substr(marks.start, marks.equals - marks.start);
            auto found = filter.mayBe(name) ? slots.find(name) : slots.end();
            if (found != slots.end()) {
                Line line = lineOf(base.substr(marks.start, marks.end - marks.start));
                Slot& slot = found->second;
                slot.entries.push_back({line.name, line.text});
                touchedLines.push_back({marks.start, marks.end, &slot, slot.entries.size() - 1});
                return;
            }
        }
        if (!ownForm) touchedLines.push_back({marks.start, marks.end});
    });
    return touchedLines;
}

// The pieces of a rewrite: the old store's runs of lines that stay as they are, and between
// them, in bytes, the lines that change or take the store's form, then the additions.
struct RewriteBuilder {
    StoreUpdate& update;
    std::size_t copiedUpTo = 0;

    void keepStore(std::size_t end) {
        if (end > copiedUpTo) update.pieces.push_back({false, copiedUpTo, end - copiedUpTo});
    }
    void addLine(std::string_view name, std::string_view text) {
        std::size_t from = update.bytes.size();
        appendMacroLine(update.bytes, name, text);
        update.pieces.push_back({true, from, update.bytes.size() - from});
    }
};

void buildRewrite(StoreUpdate& update, std::string_view base,
                  const std::vector<TouchedLine>& touchedLines,
                  const std::vector<const Slot*>& added) {
    RewriteBuilder out{update};
    for (const TouchedLine& touchedLine : touchedLines) {
        out.keepStore(touchedLine.start);
        out.copiedUpTo = touchedLine.end;
        if (touchedLine.slot != nullptr) {
            const StoreEntry& entry = touchedLine.slot->entries[touchedLine.entry];
            if (entry.present) out.addLine(entry.name, entry.text);
            continue;
        }
        Line line = lineOf(base.substr(touchedLine.start, touchedLine.end - touchedLine.start));
        if (line.isMacro) out.addLine(line.name, line.text);
    }
    out.keepStore(base.size());
    for (const Slot* slot : added) out.addLine(slot->addedName, slot->addedText);
}

// ---- Files ----------------------------------------------------------------------------

void failUnless(int error, const std::string& what, const std::string& path) {
    if (error != 0) failWith(what, path, error);
}

// The store file locked, as the file now at the path; none when reading finds no store.
struct LockedStore {
    host::LockedFile file;

    LockedStore(const std::string& path, host::LockKind kind) {
        file = host::lockAtPath(path, kind, kind == host::LockKind::exclusive ? 0600 : host::mustExist);
        bool missing = kind == host::LockKind::shared && file.error == ENOENT;
        if (file.fd < 0 && !missing) {
            failWith(file.lockRefused ? "cannot lock" : "cannot open", path, file.error);
        }
    }
    ~LockedStore() { host::releaseFile(file); }
    LockedStore(const LockedStore&) = delete;
    LockedStore& operator=(const LockedStore&) = delete;

    bool exists() const { return file.fd >= 0; }
};

// Where the store's whole lines end: what a killed writer left after them is no line.
std::size_t wholeLinesEnd(std::string_view store) {
    std::size_t lastEnd = store.rfind('\n');
    return lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
}

}  // namespace

std::optional<std::string> storePath() {
    if (std::string named = host::absolutePathSetting("DOSKEY_MACROS"); !named.empty()) return named;
    if (std::string state = host::userStateDirectory(); !state.empty()) return state + "/doskey/macros";
    return std::nullopt;
}

StoreUpdate updateOf(std::string_view store, const ChangeList& changes) {
    std::size_t first = firstCountingChange(changes);
    std::string_view base = first > 0 ? std::string_view() : store.substr(0, wholeLinesEnd(store));
    SlotTable slots;
    NameFilter filter;
    for (std::size_t i = first; i < changes.size(); ++i) {
        slots.try_emplace(changes[i].name);
        if (!changes[i].name.empty()) filter.add(changes[i].name);
    }
    std::vector<TouchedLine> touchedLines = scanStore(base, slots, filter);
    bool rewrite = first > 0 && !store.empty();
    std::size_t addedCount = 0;
    for (std::size_t i = first; i < changes.size(); ++i) {
        Slot& slot = slots.find(changes[i].name)->second;
        rewrite = playChange(slot, changes[i], addedCount) || rewrite;
    }
    std::vector<const Slot*> added = addedInOrder(slots);
    StoreUpdate update;
    if (rewrite) {
        update.appendOnly = false;
        buildRewrite(update, base, touchedLines, added);
        return update;
    }
    update.kept = base.size();
    for (const Slot* slot : added) appendMacroLine(update.bytes, slot->addedName, slot->addedText);
    return update;
}

std::vector<std::string_view> piecesOf(std::string_view store, const StoreUpdate& update) {
    if (update.appendOnly) return {update.bytes};
    std::vector<std::string_view> pieces;
    pieces.reserve(update.pieces.size());
    for (const StorePiece& piece : update.pieces) {
        std::string_view from = piece.added ? std::string_view(update.bytes) : store;
        pieces.push_back(from.substr(piece.offset, piece.size));
    }
    return pieces;
}

std::string storeAfter(std::string_view store, const StoreUpdate& update) {
    std::string after(update.appendOnly ? store.substr(0, update.kept) : std::string_view());
    for (std::string_view piece : piecesOf(store, update)) after.append(piece);
    return after;
}

namespace {

// Whether store bytes are their own listing: every line a macro (a name, then "=") that
// ends with CR LF. This check is the whole cost of a listing: a short loop over the name,
// then a search for the line end.
bool isOwnListing(std::string_view store) {
    if (!store.empty() && store.back() != '\n') return false;
    bool own = true;
    forEachLine(store, [&](const LineMarks& line) { own = own && inOwnForm(store, line); });
    return own;
}

// The macro lines of store bytes, each as "NAME=TEXT" and CR LF.
std::string macroLinesOf(std::string_view store) {
    std::string out;
    LineCursor cursor{store};
    Line line;
    while (cursor.next(line)) {
        if (line.isMacro) appendMacroLine(out, line.name, line.text);
    }
    return out;
}

}  // namespace

std::string listingOf(std::string_view store) {
    return isOwnListing(store) ? std::string(store) : macroLinesOf(store);
}

namespace {

// The offsets of the bytes of store bytes that no batch file line can carry, in order: each
// byte 26, and each CR that is neither the one before an LF nor the store's last byte.
std::vector<std::size_t> uncarriedBytes(std::string_view store) {
    std::vector<std::size_t> found;
    const char* const begin = store.data();
    const char* const end = begin + store.size();
    auto each = [&](char wanted, auto&& keep) {
        for (const char* p = begin;
             (p = static_cast<const char*>(std::memchr(p, wanted, static_cast<std::size_t>(end - p))));
             ++p) {
            if (keep(p)) found.push_back(static_cast<std::size_t>(p - begin));
        }
    };
    each('\x1a', [](const char*) { return true; });
    each('\r', [&](const char* p) { return p + 1 != end && p[1] != '\n'; });
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<UncarriedMacro> macrosBatchCannotCarry(std::string_view store) {
    std::vector<UncarriedMacro> uncarried;
    std::size_t lookedUpTo = 0;  // just after the last line looked at
    for (std::size_t offset : uncarriedBytes(store)) {
        if (offset < lookedUpTo) continue;  // in the line just named
        std::size_t start = store.rfind('\n', offset);
        start = start == std::string_view::npos ? 0 : start + 1;
        std::size_t lineEnd = store.find('\n', offset);
        lookedUpTo = lineEnd == std::string_view::npos ? store.size() : lineEnd + 1;
        Line line = lineOf(store.substr(start, lookedUpTo - start));
        if (!line.isMacro) continue;  // never listed, so never saved
        std::string_view macro(line.name.data(), line.name.size() + 1 + line.text.size());
        bool mark = macro.find('\x1a') != std::string_view::npos;
        bool carriageReturn = macro.find('\r') != std::string_view::npos;
        const char* why = mark && carriageReturn ? "it holds a CR and a byte 26"
                          : mark                 ? "it holds a byte 26"
                                                 : "it holds a CR";
        uncarried.push_back({std::string(line.name), why});
    }
    return uncarried;
}

namespace {

// Reads the whole store under a shared lock into bytes that stay readable once it is given
// up; false when there is no store. The next writer cuts an unfinished last line off, under
// a mapping kept past the lock: such a store is copied instead.
bool readStore(const std::string& path, host::FileBytes& bytes) {
    LockedStore store(path, host::LockKind::shared);
    if (!store.exists()) return false;
    failUnless(host::readWhole(store.file.fd, bytes), "cannot read", path);
    std::string_view read = bytes.view();
    if (!read.empty() && read.back() != '\n') bytes.keepBeyondLock(read.size());
    return true;
}

}  // namespace

std::vector<UncarriedMacro> storedMacrosBatchCannotCarry(const std::string& path) {
    host::FileBytes bytes;
    if (!readStore(path, bytes)) return {};
    return macrosBatchCannotCarry(bytes.view());
}

void writeListing(const std::string& path, int outputFd) {
    host::FileBytes bytes;
    // The listing may go to a slow reader; writers need not wait for it.
    if (!readStore(path, bytes)) return;
    std::string_view store = bytes.view();
    int error = isOwnListing(store) ? host::writeAll(outputFd, store)
                                    : host::writeAll(outputFd, macroLinesOf(store));
    if (error != 0) {
        throw std::runtime_error(std::string("cannot write the listing: ") + std::strerror(error));
    }
}

void applyChanges(const std::string& path, const ChangeList& changes) {
    if (changes.empty()) return;
    host::MadeDirectories made = host::makeDirectories(host::parentOf(path));
    failUnless(made.error, "cannot create", made.failed);
    LockedStore locked(path, host::LockKind::exclusive);
    host::FileBytes store;
    failUnless(host::readWhole(locked.file.fd, store), "cannot read", path);
    StoreUpdate update = updateOf(store.view(), changes);
    std::vector<std::string_view> pieces = piecesOf(store.view(), update);
    // From here the store changes: a signal waits until it is whole again.
    host::SignalsHeld held;
    if (!update.appendOnly) {
        failUnless(host::replaceFile(path, locked.file.fd, pieces), "cannot write", path);
    } else if (!update.bytes.empty() || update.kept < store.view().size()) {
        auto end = static_cast<std::int64_t>(update.kept);
        failUnless(host::appendAt(locked.file.fd, end, pieces), "cannot write", path);
    }
}  // a held signal acts once the store is whole again; the lock goes with the descriptor

}  // namespace macros
