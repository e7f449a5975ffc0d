// store.h: the macro store of the doskey stand-in, one "NAME=TEXT" line each with CR LF, in
// the order of definition; names compare ignoring ASCII case. Changes come in lists, applied
// in order under an exclusive lock on the store file, so that all the definitions of a batch
// file cost one pass over the store and concurrent runs lose nothing. A list that only adds
// macros appends their lines in one write; any other rewrites the store into a finished,
// synced temporary file renamed over it; SIGINT, SIGTERM and SIGHUP wait while either is
// written, and a last line that a writer killed outright left unfinished is cut off first.
// Readers take a shared lock: no reader ever sees half a store or half a line.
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

// What a list of changes does to store bytes: lines to add after the first kept bytes, or a
// new store made of pieces of the old one and of new lines.
struct StorePiece {
    bool added = false;  // from the update's bytes, else from the old store
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct StoreUpdate {
    bool appendOnly = true;
    std::size_t kept = 0;  // an append: the old bytes that stay, before the added lines
    std::string bytes;     // an append: the added lines; a rewrite: its new lines
    std::vector<StorePiece> pieces;  // a rewrite: the new store
};

// Store bytes: LF ends a line, a CR before it is dropped; a line without "=" after a name is
// not a macro. The first line of a name is its macro. A last line without its line end is
// what a writer killed part-way left, and the update cuts it off.
StoreUpdate updateOf(std::string_view store, const ChangeList& changes);

// What an update writes, in order: the added lines, or the new store.
std::vector<std::string_view> piecesOf(std::string_view store, const StoreUpdate& update);

// The store bytes after the update.
std::string storeAfter(std::string_view store, const StoreUpdate& update);

// The listing of store bytes (a last line needs no line end); they are their own listing
// when every line is a macro with CR LF.
std::string listingOf(std::string_view store);

// A macro of a listing that a batch file line cannot carry, and why: a CR in it would end
// the line early, a byte 26 the file's data.
struct UncarriedMacro {
    std::string name;
    std::string why;
};

// The macros of store bytes that hold a CR (other than the one before the LF that ends the
// line) or a byte 26, in the store's order. doskey never defines such a macro; a store made
// by hand may hold one.
std::vector<UncarriedMacro> macrosBatchCannotCarry(std::string_view store);

// The same for the store at path (none when there is no store). Throws std::runtime_error.
std::vector<UncarriedMacro> storedMacrosBatchCannotCarry(const std::string& path);

}  // namespace macros
