// doskeystore_fuzz.cpp: any store bytes list as whole NAME=TEXT lines with CR LF; and for a
// store that doskey's own updates made, any further doskey command lines leave a store
// (appended or rewritten) that lists exactly what a plain list of macros says the changes
// make of the old listing, with names unique ignoring case and no text that a command line
// defined holding ">", "<" or "|".
// The input is some store bytes, a byte 30, the command lines that make the first store (one
// a line), a byte 30, and the command lines applied to it.
// fuzz-links: macros/store.cpp macros/linemarks.cpp macros/request.cpp
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "macros/request.h"
#include "macros/store.h"
#include "fuzz/support.h"
#include "host/text.h"

namespace {

using fuzz::check;
using Macros = std::vector<std::pair<std::string, std::string>>;

Macros macrosOf(std::string_view listing) {
    Macros macros;
    while (!listing.empty()) {
        std::size_t end = listing.find("\r\n");
        check(end != std::string_view::npos);  // every listed line ends with CR LF
        std::string_view line = listing.substr(0, end);
        std::size_t equals = line.find('=');
        check(equals != std::string_view::npos && equals > 0);
        check(line.find('\n') == std::string_view::npos);
        macros.emplace_back(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
        listing.remove_prefix(end + 2);
    }
    return macros;
}

void apply(Macros& macros, const macros::StoreChange& change) {
    using Kind = macros::StoreChange::Kind;
    if (change.kind == Kind::clear) {
        macros.clear();
        return;
    }
    for (auto it = macros.begin(); it != macros.end(); ++it) {
        if (!host::sameIgnoringCase(it->first, change.name)) continue;
        if (change.kind == Kind::remove) macros.erase(it);
        else *it = {change.name, change.text};  // the new spelling of the name too
        return;
    }
    if (change.kind == Kind::define) macros.emplace_back(change.name, change.text);
}

// The changes that the command lines ask for.
macros::ChangeList changesOf(std::string_view lines) {
    macros::ChangeList changes;
    while (!lines.empty()) {
        std::size_t end = lines.find('\n');
        macros::Request request = macros::parseRequest(lines.substr(0, end));
        if (request.kind == macros::Request::Kind::change) {
            if (request.change.kind == macros::StoreChange::Kind::define)
                check(request.change.text.find_first_of("<>|") == std::string::npos);
            changes.push_back(request.change);
        }
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    return changes;
}

std::string updated(const std::string& store, const macros::ChangeList& changes) {
    return macros::storeAfter(store, macros::updateOf(store, changes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t first = input.find('\x1e');
    macrosOf(macros::listingOf(input.substr(0, first)));
    if (first == std::string_view::npos) return 0;
    input.remove_prefix(first + 1);
    std::size_t second = input.find('\x1e');
    std::string store = updated({}, changesOf(input.substr(0, second)));
    macros::ChangeList changes =
        changesOf(second == std::string_view::npos ? "" : input.substr(second + 1));
    Macros expected = macrosOf(macros::listingOf(store));
    for (const macros::StoreChange& change : changes) apply(expected, change);
    Macros listed = macrosOf(macros::listingOf(updated(store, changes)));
    for (std::size_t i = 0; i < listed.size(); ++i)
        for (std::size_t j = i + 1; j < listed.size(); ++j)
            check(!host::sameIgnoringCase(listed[i].first, listed[j].first));
    check(listed == expected);
    return 0;
}
