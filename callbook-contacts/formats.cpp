// formats.cpp: the table of formats that import reads.
#include "callbook-contacts/formats.h"

#include <array>
#include <memory>

#include "callbook-contacts/csvreader.h"
#include "callbook-contacts/vcardreader.h"

namespace callbookcontacts {
namespace {

// A reader over a fresh State, shared by its two functions.
template <typename State, auto read, auto finish>
ContactReader readerOf() {
    auto state = std::make_shared<State>();
    return {[state](std::string_view piece, std::vector<ReadItem>& out) { read(*state, piece, out); },
            [state](std::vector<ReadItem>& out) { finish(*state, out); }};
}

bool anyFile(std::string_view) { return true; }

const std::array<ContactFormat, 2> formats{{
    {"vCard", looksLikeVcard, readerOf<VcardReader, readVcard, finishVcard>},
    {"CSV", anyFile, readerOf<CsvReader, readCsv, finishCsv>},  // with a header row
}};

}  // namespace

std::span<const ContactFormat> contactFormats() { return formats; }

const ContactFormat& formatOf(std::string_view start) {
    for (const ContactFormat& format : formats)
        if (format.recognises(start)) return format;
    return formats.back();
}

}  // namespace callbookcontacts
