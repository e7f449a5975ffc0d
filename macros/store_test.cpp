// store_test.cpp: the store's byte-level update and listing against a plain model that holds
// the macros as a list and plays each change on it, for random stores (hand-made lines
// among them) and random lists of changes; and the store file under real concurrent
// processes.
#include "macros/store.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include "host/test_support.h"
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using macros::ChangeList;
using macros::StoreChange;

struct Macro {
    std::string name;
    std::string text;
};

bool sameName(const std::string& a, const std::string& b) {
    auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The store as a list: the macro lines in order, each change played on the first line of
// its name.
std::vector<Macro> modelOf(const std::string& bytes) {
    std::vector<Macro> macros;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0)
            macros.push_back({line.substr(0, equals), line.substr(equals + 1)});
    }
    return macros;
}

void play(std::vector<Macro>& macros, const StoreChange& change) {
    if (change.kind == StoreChange::Kind::clear) {
        macros.clear();
        return;
    }
    for (auto it = macros.begin(); it != macros.end(); ++it) {
        if (!sameName(it->name, change.name)) continue;
        if (change.kind == StoreChange::Kind::remove) macros.erase(it);
        else *it = {change.name, change.text};
        return;
    }
    if (change.kind == StoreChange::Kind::define) macros.push_back({change.name, change.text});
}

std::string listingOf(const std::vector<Macro>& macros) {
    std::string out;
    for (const Macro& m : macros) out += m.name + "=" + m.text + "\r\n";
    return out;
}

std::string randomStore(std::mt19937& random, const std::vector<std::string>& names) {
    static const char* const others[] = {"junk", "=x", "", "  ", "a=b\rc"};
    std::string bytes;
    int lines = static_cast<int>(random() % 8);
    for (int i = 0; i < lines; ++i) {
        if (random() % 5 == 0) bytes += others[random() % 5];
        else bytes += names[random() % names.size()] + "=t" + std::to_string(random() % 4);
        bytes += random() % 4 == 0 ? "\n" : "\r\n";
    }
    if (random() % 4 == 0) bytes += names[random() % names.size()] + "=last";  // no line end
    if (random() % 8 == 0) bytes += "x=y\r";
    return bytes;
}

ChangeList randomChanges(std::mt19937& random, const std::vector<std::string>& names) {
    ChangeList changes;
    int count = static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
        const std::string& name = names[random() % names.size()];
        switch (random() % 9) {
            case 0: changes.push_back({StoreChange::Kind::clear, "", ""}); break;
            case 1:
            case 2: changes.push_back({StoreChange::Kind::remove, name, ""}); break;
            default:
                changes.push_back({StoreChange::Kind::define, name, "t" + std::to_string(random() % 4)});
        }
    }
    return changes;
}

TEST(MacroStore, UpdatesAsTheListModelDoes) {
    const std::vector<std::string> names = {"a", "A", "b", "cd", "Cd", "CD", "e1"};
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string store = randomStore(random, names);
        ChangeList changes = randomChanges(random, names);
        // A last line without its line end is a killed writer's: no change finishes it.
        std::string whole = store.substr(0, store.rfind('\n') + 1);
        std::vector<Macro> model = modelOf(whole);
        for (const StoreChange& change : changes) play(model, change);

        macros::StoreUpdate update = macros::updateOf(store, changes);
        std::string after = macros::storeAfter(store, update);
        SCOPED_TRACE(::testing::PrintToString(store) + " round " + std::to_string(round));
        ASSERT_EQ(macros::listingOf(after), listingOf(model));
        // Adding names the store lacks never rewrites it, and leaves its bytes untouched.
        bool onlyAdds = true;
        for (const StoreChange& change : changes) {
            bool known = false;
            for (const Macro& m : modelOf(whole)) known = known || sameName(m.name, change.name);
            onlyAdds = onlyAdds && change.kind == StoreChange::Kind::define && !known;
        }
        if (onlyAdds) {
            ASSERT_TRUE(update.appendOnly);
        }
        if (changes.empty()) {
            ASSERT_TRUE(update.appendOnly && update.bytes.empty());
            ASSERT_EQ(update.kept, whole.size());
        }
        // A rewrite copies the lines it keeps as they stand, in the store's own form.
        if (!update.appendOnly) {
            ASSERT_EQ(after, macros::listingOf(after));
        }
    }
}

TEST(MacroStore, ListingOfHandMadeLines) {
    struct Case {
        std::string store, listing;
    } cases[] = {
        {"", ""},
        {"a=1\r\nb=2\r\n", "a=1\r\nb=2\r\n"},
        {"a=1\nb=2", "a=1\r\nb=2\r\n"},                     // LF alone, no last line end
        {"junk\r\n=x\r\n\r\nc=3\r\n", "c=3\r\n"},          // lines that are not macros
        {"q=\"x, y\"=z\r\n", "q=\"x, y\"=z\r\n"},          // the first "=" ends the name
    };
    for (const Case& c : cases) EXPECT_EQ(macros::listingOf(c.store), c.listing) << c.store;
}

TEST(MacroStore, MacrosNoBatchLineCanCarry) {
    struct Case {
        std::string store;
        std::vector<std::string> named;  // "NAME: why"
    } cases[] = {
        {"a=1\r\nb=2\n", {}},
        {"a=1\r", {}},                                    // the CR of a CR LF cut short
        {"a=x\ry\r\nb=2\r\n", {"a: it holds a CR"}},    // the first line
        {"a=1\r\nb=\x1a\r\nc=\r\r\n", {"b: it holds a byte 26", "c: it holds a CR"}},
        {"m=\x1a\rx\x1a\r\n", {"m: it holds a CR and a byte 26"}},  // one line, named once
        {"junk \x1a\r\n=\r\r\nz=last\rx", {"z: it holds a CR"}},  // not macros; no LF
    };
    for (const Case& c : cases) {
        std::vector<std::string> named;
        for (const macros::UncarriedMacro& m : macros::macrosBatchCannotCarry(c.store))
            named.push_back(m.name + ": " + m.why);
        EXPECT_EQ(named, c.named) << ::testing::PrintToString(c.store);
    }
}

namespace fs = std::filesystem;

// The listing of the store at path, through a file as the program writes it.
std::string listingOfStore(const std::string& path) {
    FILE* file = std::tmpfile();
    macros::writeListing(path, fileno(file));
    std::string bytes;
    std::rewind(file);
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.append(chunk, got);
    }
    std::fclose(file);
    return bytes;
}

bool hasLine(const std::string& listing, const std::string& line) {
    return ("\n" + listing).find("\n" + line + "\r\n") != std::string::npos;
}

// Writers that add, replace and delete at once, each in its own process: every writer's
// last word is in the store, and a reader meanwhile only ever sees whole stores.
TEST(MacroStore, ConcurrentWritersLoseNothing) {
    host::TempDirectory top{"store"};
    const fs::path& dir = top.path;
    std::string path = (dir / "state" / "macros").string();
    constexpr int writers = 8;
    constexpr int rounds = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            try {
                std::string own = "w" + std::to_string(w);
                for (int r = 0; r < rounds; ++r) {
                    // A rewrite (replace, delete) beside plain additions.
                    std::string added = own + "r" + std::to_string(r);
                    macros::applyChanges(path, {{StoreChange::Kind::define, added, "x"},
                                                {StoreChange::Kind::define, own, std::to_string(r)}});
                    if (r % 3 == 0) {
                        macros::applyChanges(path, {{StoreChange::Kind::remove, added, ""}});
                    }
                }
            } catch (...) {
                status = 1;
            }
            std::_Exit(status);
        }
        children.push_back(child);
    }
    bool torn = false;
    for (int look = 0; look < 200; ++look) {
        std::string listed = listingOfStore(path);
        torn = torn || (!listed.empty() && listed.substr(listed.size() - 2) != "\r\n");
        torn = torn || listed != macros::listingOf(listed);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_FALSE(torn);
    std::string listed = listingOfStore(path);
    for (int w = 0; w < writers; ++w) {
        std::string own = "w" + std::to_string(w);
        EXPECT_TRUE(hasLine(listed, own + "=" + std::to_string(rounds - 1))) << own;
        for (int r = 0; r < rounds; ++r) {
            EXPECT_EQ(hasLine(listed, own + "r" + std::to_string(r) + "=x"), r % 3 != 0)
                << own << " " << r;
        }
    }
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(dir / "state"))
        if (entry.path().filename() != "macros") leftovers.push_back(entry.path().string());
    EXPECT_TRUE(leftovers.empty());
}

}  // namespace
