// store.h: the macro store of the doskey stand-in, one "NAME=TEXT" line each with CR LF, in
// the order of definition. Changes hold an exclusive lock on the store file and replace it
// whole by renaming a finished temporary file over it, so concurrent runs lose nothing and a
// reader never sees half a store.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace doskey {

struct Macro {
    std::string name;
    std::string text;
};

using MacroList = std::vector<Macro>;

// The store file: DOSKEY_MACROS, or ${XDG_STATE_HOME:-$HOME/.local/state}/doskey/macros.
std::string storePath();

// The store's macros; none when the file does not exist. Throws std::runtime_error.
MacroList readStore(const std::string& path);

// Runs change on the macros under the lock and writes the result back. Throws
// std::runtime_error.
void changeStore(const std::string& path, const std::function<void(MacroList&)>& change);

// The store's bytes for macros, which are also the listing of /macros: "NAME=TEXT" and
// CR LF for each.
std::string storeBytes(const MacroList& macros);

// Reads store bytes into macros: lines end at LF (a CR before it is dropped); blank lines
// and lines without "=" are passed over.
MacroList parseStore(const std::string& bytes);

}  // namespace doskey
