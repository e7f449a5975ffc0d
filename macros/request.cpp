// request.cpp: parsing a doskey command line and running it against the store.
#include "macros/request.h"

#include <cstdio>
#include <exception>

#include "host/text.h"

namespace macros {
namespace {

// A name or text that would break the store's one-line-a-macro form is refused, and so is a
// name that a batch file line could not carry.
bool fitsOneLine(std::string_view text) {
    return text.find_first_of("\r\n\x1a") == std::string_view::npos;
}

// An "=" needs no check here, since parseRequest cuts the name before the first one.
bool isNameOfOneWord(std::string_view name) {
    return !name.empty() && name.find_first_of(" \t<>|") == std::string_view::npos;
}

// The text with ">", "<" and "|" as the macro codes that stand for them.
std::string storedText(std::string_view text) {
    // "a>b" becomes "a$Gb". A "$" is copied as it is, so a typed "$G" and a typed ">" are stored
    // alike.
    std::string stored;
    stored.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '>': stored += "$G"; break;
            case '<': stored += "$L"; break;
            case '|': stored += "$B"; break;
            default: stored += c;
        }
    }
    return stored;
}

Request refused(std::string message) {
    Request request;
    request.kind = Request::Kind::refused;
    request.refusal = std::move(message);
    return request;
}

Request changing(StoreChange::Kind kind, std::string name = {}, std::string text = {}) {
    Request request;
    request.kind = Request::Kind::change;
    request.change = {kind, std::move(name), std::move(text)};
    return request;
}

}  // namespace

// An empty request returns the default kind, nothing, which runRequest answers with 0 and no
// message.
Request parseRequest(std::string_view argument) {
    std::string_view request = host::trimmed(argument);
    if (request.empty()) return {};
    // A leading "/" always means an option, compared as a whole: "/x=1" is refused and never
    // defines a macro.
    if (request.front() == '/') {
        if (host::sameIgnoringCase(request, "/macros")) {
            Request list;
            list.kind = Request::Kind::list;
            return list;
        }
        if (host::sameIgnoringCase(request, "/reinstall")) {
            return changing(StoreChange::Kind::clear);
        }
        return refused("unknown option " + std::string(request));
    }
    // Checked before the split, so one test covers both name and text.
    if (!fitsOneLine(request)) {
        return refused("invalid macro definition: a macro cannot hold a CR, an LF or a byte 26");
    }
    // The first "=" divides: "a=b=c" defines "a" as "b=c".
    std::size_t equals = request.find('=');
    if (equals == std::string_view::npos) return refused("invalid macro definition");
    std::string_view name = host::trimmed(request.substr(0, equals));
    if (!isNameOfOneWord(name)) return refused("invalid macro definition");
    std::string_view text = request.substr(equals + 1);
    if (text.empty()) return changing(StoreChange::Kind::remove, std::string(name));
    return changing(StoreChange::Kind::define, std::string(name), storedText(text));
}

void complain(std::string_view message) {
    // The line end is added after the escaping, which would otherwise reach it too.
    std::string line = "doskey: " + host::visibleText(message) + "\n";
    std::fputs(line.c_str(), stderr);
}

std::optional<std::string> placedStore() {
    std::optional<std::string> path = storePath();
    if (!path) {
        complain("no place for the macro store: DOSKEY_MACROS, XDG_STATE_HOME and HOME are "
                 "unset, empty or not absolute paths");
    }
    return path;
}

// The store's place is looked up only for a change or a listing, so a refused line gets its own
// complaint even where no store can be placed.
int runRequest(const Request& request, int outputFd) {
    if (request.kind == Request::Kind::nothing) return 0;
    if (request.kind == Request::Kind::refused) {
        complain(request.refusal);
        return 1;
    }
    std::optional<std::string> path = placedStore();
    if (!path) return 1;
    // The store functions report failure by throwing; here that becomes a complaint and status 1.
    try {
        if (request.kind == Request::Kind::change) {
            applyChanges(*path, {request.change});
            return 0;
        }
        // A store that does not exist yet writes nothing and still counts as success.
        writeListing(*path, outputFd);
        return 0;
    } catch (const std::exception& error) {
        complain(error.what());
        return 1;
    }
}

}  // namespace macros
