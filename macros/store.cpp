// store.cpp: the store as bytes. A list of changes is played on slots, one per name it
// touches, found in one pass over the store by a case-blind hash of the name; the store's
// other lines are never taken apart. The file work (locks at the path, the mapped read,
// appends, replacements) is host/sharedfile's.
#include "macros/store.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "host/fdio.h"
#include "host/sharedfile.h"
#include "host/text.h"

namespace macros {
namespace {

[[noreturn]] void failWith(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

// ---- Lines ----------------------------------------------------------------------------

struct Line {
    std::size_t start = 0;  // offset of the line in the store
    std::string_view name;
    std::string_view text;
    bool isMacro = false;
};

// Steps through store bytes a line at a time.
struct LineCursor {
    std::string_view bytes;
    std::size_t position = 0;

    // The next line as it stands, line end included; false at the end of the bytes.
    bool nextRaw(std::string_view& raw) {
        if (position >= bytes.size()) return false;
        const char* start = bytes.data() + position;
        std::size_t left = bytes.size() - position;
        const void* found = std::memchr(start, '\n', left);
        std::size_t length =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) + 1 : left;
        raw = std::string_view(start, length);
        position += length;
        return true;
    }

    bool next(Line& line) {
        std::string_view raw;
        if (!nextRaw(raw)) return false;
        line = lineOf(raw);
        return true;
    }

    Line lineOf(std::string_view raw) const {
        Line line;
        line.start = static_cast<std::size_t>(raw.data() - bytes.data());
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
};

void appendMacroLine(std::string& out, std::string_view name, std::string_view text) {
    out.append(name).append(1, '=').append(text).append("\r\n");
}

// ---- Slots ----------------------------------------------------------------------------

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// FNV-1a of the upper-cased name.
struct NameHash {
    std::size_t operator()(std::string_view name) const {
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : name) {
            hash = (hash ^ static_cast<unsigned char>(upperAscii(c))) * 1099511628211ull;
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
    std::size_t start = 0;  // offset of the line in the store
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

// The first letters of the touched names, ignoring case: a line that begins with none of
// them is passed over without a look at its name, which is most lines of a large store when
// a few macros are defined.
struct FirstLetters {
    std::bitset<256> letters;

    static unsigned char keyOf(char c) { return static_cast<unsigned char>(upperAscii(c)); }
    void add(std::string_view name) { letters.set(keyOf(name.front())); }
    bool mayBegin(std::string_view raw) const { return letters.test(keyOf(raw.front())); }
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

const StoreEntry* entryAt(const Slot& slot, std::size_t start) {
    for (const StoreEntry& entry : slot.entries) {
        if (entry.start == start) return &entry;
    }
    return nullptr;
}

// The store rewritten: its macro lines, a touched one as the changes left it, then the
// additions.
std::string rewritten(std::string_view base, const SlotTable& slots,
                      const std::vector<const Slot*>& added) {
    std::string out;
    out.reserve(base.size() + added.size() * 32);
    LineCursor cursor{base};
    Line line;
    while (cursor.next(line)) {
        if (!line.isMacro) continue;
        auto found = slots.find(line.name);
        const StoreEntry* entry =
            found == slots.end() ? nullptr : entryAt(found->second, line.start);
        if (entry == nullptr) appendMacroLine(out, line.name, line.text);
        else if (entry->present) appendMacroLine(out, entry->name, entry->text);
    }
    for (const Slot* slot : added) appendMacroLine(out, slot->addedName, slot->addedText);
    return out;
}

// ---- Files ----------------------------------------------------------------------------

void failUnless(int error, const std::string& what, const std::string& path) {
    if (error != 0) failWith(what, path, error);
}

// The store file locked, as the file now at the path; none when reading finds no store.
struct LockedStore {
    host::LockedFile file;

    LockedStore(const std::string& path, host::LockKind kind) {
        file = host::lockAtPath(path, kind, kind == host::LockKind::exclusive ? 0600 : 0);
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

}  // namespace

std::optional<std::string> storePath() {
    auto absolute = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] != '/') return std::nullopt;
        return std::string(value);
    };
    if (auto named = absolute("DOSKEY_MACROS")) return named;
    if (auto state = absolute("XDG_STATE_HOME")) return *state + "/doskey/macros";
    if (auto home = absolute("HOME")) return *home + "/.local/state/doskey/macros";
    return std::nullopt;
}

StoreUpdate updateOf(std::string_view store, const ChangeList& changes) {
    std::size_t first = firstCountingChange(changes);
    std::string_view base = first > 0 ? std::string_view() : store;
    SlotTable slots;
    FirstLetters letters;
    for (std::size_t i = first; i < changes.size(); ++i) {
        slots.try_emplace(changes[i].name);
        if (!changes[i].name.empty()) letters.add(changes[i].name);
    }

    LineCursor cursor{base};
    std::string_view raw;
    while (cursor.nextRaw(raw)) {
        if (!letters.mayBegin(raw)) continue;
        Line line = cursor.lineOf(raw);
        if (!line.isMacro) continue;
        auto found = slots.find(line.name);
        if (found != slots.end()) {
            found->second.entries.push_back({line.start, line.name, line.text});
        }
    }
    bool rewrite = first > 0 && !store.empty();
    std::size_t addedCount = 0;
    for (std::size_t i = first; i < changes.size(); ++i) {
        Slot& slot = slots.find(changes[i].name)->second;
        rewrite = playChange(slot, changes[i], addedCount) || rewrite;
    }
    std::vector<const Slot*> added = addedInOrder(slots);
    if (rewrite) return {false, rewritten(base, slots, added)};

    StoreUpdate update;
    if (added.empty()) return update;
    // A last line without its line end is finished first, so the additions start a line.
    if (!store.empty() && store.back() != '\n') {
        update.bytes = store.back() == '\r' ? "\n" : "\r\n";
    }
    for (const Slot* slot : added) appendMacroLine(update.bytes, slot->addedName, slot->addedText);
    return update;
}

namespace {

// Whether store bytes are their own listing: every line a macro (a name, then "=") that
// ends with CR LF. This check is the whole cost of a listing: a short loop over the name,
// then a search for the line end.
bool isOwnListing(std::string_view store) {
    const char* p = store.data();
    const char* end = p + store.size();
    while (p != end) {
        const char* lineStart = p;
        while (p != end && *p != '=' && *p != '\n') ++p;
        if (p == end || *p != '=' || p == lineStart) return false;
        const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (lineEnd == nullptr) return false;
        p = static_cast<const char*>(lineEnd);
        if (p[-1] != '\r') return false;
        ++p;
    }
    return true;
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

void writeListing(const std::string& path, int outputFd) {
    host::FileBytes bytes;
    {
        LockedStore store(path, host::LockKind::shared);
        if (!store.exists()) return;
        failUnless(host::readWhole(store.file.fd, bytes), "cannot read", path);
    }  // the listing may go to a slow reader; writers need not wait for it
    std::string_view store = bytes.view();
    int error = isOwnListing(store) ? host::writeAll(outputFd, store)
                                    : host::writeAll(outputFd, macroLinesOf(store));
    if (error != 0) {
        throw std::runtime_error(std::string("cannot write the listing: ") + std::strerror(error));
    }
}

void applyChanges(const std::string& path, const ChangeList& changes) {
    if (changes.empty()) return;
    host::MadeDirectories made = host::makeParentDirectories(path);
    failUnless(made.error, "cannot create", made.failed);
    LockedStore locked(path, host::LockKind::exclusive);
    host::FileBytes store;
    failUnless(host::readWhole(locked.file.fd, store), "cannot read", path);
    StoreUpdate update = updateOf(store.view(), changes);
    if (!update.appendOnly) {
        failUnless(host::replaceFile(path, locked.file.fd, {update.bytes}), "cannot write", path);
    } else if (!update.bytes.empty()) {
        auto end = static_cast<std::int64_t>(store.view().size());
        failUnless(host::appendAt(locked.file.fd, end, {update.bytes}), "cannot write", path);
    }
}  // the lock goes after the new store is in place

}  // namespace macros
