// request.h: what one doskey command line asks for, and carrying it out, for the doskey
// program and for the interpreter, which runs its doskey lines itself. A definition is
// "NAME=TEXT" (an empty TEXT deletes NAME); "/macros" lists the store and "/reinstall"
// empties it. The text of a definition keeps its spacing, but a literal ">", "<" or "|" in it
// is stored as "$G", "$L" or "$B": a DOS command line could not have handed it over, and a
// batch file of the macros must never redirect anything when it runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "macros/store.h"

namespace macros {

struct Request {
    enum class Kind { nothing, change, list, refused };
    Kind kind = Kind::nothing;
    StoreChange change;   // a change: a definition, a deletion or the reinstall
    std::string refusal;  // refused: the message, naming what was given
};

// The request of the arguments, joined by one blank.
Request parseRequest(std::string_view argument);

// Writes "doskey: " and message on standard error, every control byte escaped.
void complain(std::string_view message);

// The store file, or a complaint when none can be placed.
std::optional<std::string> placedStore();

// Carries out a request by itself, the listing going to outputFd. Returns the exit status:
// 0, or 1 after a complaint.
int runRequest(const Request& request, int outputFd);

}  // namespace macros
