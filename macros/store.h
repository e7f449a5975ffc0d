// store.h: the macro store of the doskey stand-in, one "NAME=TEXT" line each with CR LF, in
// the order of definition; names compare ignoring ASCII case. Changes come in lists, applied
// in order under an exclusive lock on the store file, so that all the definitions of a batch
// file cost one pass over the store and concurrent runs lose nothing. A list that only adds
// macros appends their lines in one write; any other rewrites the store into a finished,
// synced temporary file renamed over it. Readers take a shared lock: no reader ever sees
// half a store or half a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macros {

struct StoreChange {
    enum class Kind { define, remove, clear };
    Kind kind = Kind::define;
    std::string name;  // define and remove
    std::string text;  // define: never empty
};

using ChangeList = std::vector<StoreChange>;

// The store file: DOSKEY_MACROS, else $XDG_STATE_HOME/doskey/macros, else
// $HOME/.local/state/doskey/macros, each variable only when it holds an absolute path; none
// when no variable places it.
std::optional<std::string> storePath();

// Writes the listing of /macros on outputFd: every macro line of the store as "NAME=TEXT"
// and CR LF (nothing when the store does not exist). Throws std::runtime_error.
void writeListing(const std::string& path, int outputFd);

// Applies the changes in order, creating the store and its directories as needed. Throws
// std::runtime_error; the store is then as it was.
void applyChanges(const std::string& path, const ChangeList& changes);

// What a list of changes does to store bytes: lines to add after them, or the whole store.
struct StoreUpdate {
    bool appendOnly = true;
    std::string bytes;
};

// Store bytes: LF ends a line, a CR before it is dropped, a last line needs no line end;
// a line without "=" after a name is not a macro. The first line of a name is its macro.
StoreUpdate updateOf(std::string_view store, const ChangeList& changes);

// The listing of store bytes; they are their own listing when every line is a macro with
// CR LF.
std::string listingOf(std::string_view store);

}  // namespace macros
