// records.cpp: one contact as read to its records.
#include "callbook-contacts/records.h"

#include <utility>

#include "callbook-contacts/telephone.h"
#include "host/text.h"
#include "host/transliterate.h"
#include "host/utf8.h"

namespace callbookcontacts {
namespace {

// Counted in bytes of the UTF-8 text, before control bytes are made visible.
constexpr std::size_t longestShownValue = 60;

// At most longestShownValue bytes of text, not cutting a UTF-8 sequence, safely.
std::string shown(std::string_view text) {
    if (text.size() <= longestShownValue) return host::visibleText(text);
    // text[cut] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
    // cut moves back: with a two-byte "é" at 59 and 60 it ends at 59, and the whole letter goes.
    // The index is in range because the text is longer than 60 bytes here.
    std::size_t cut = longestShownValue;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return host::visibleText(text.substr(0, cut)) + "...";
}

std::string quoted(std::string_view text) { return "\"" + shown(text) + "\""; }

// A line end or tab inside a value (a CSV field over several lines) stands for a blank.
std::string withBlanksForLineEnds(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The CR of a CR LF is skipped and its LF becomes the blank, so "a\r\nb" gives "a b" with
        // one blank, not two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        plain += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    }
    return plain;
}

std::string leftOutList(const std::vector<char32_t>& characters) {
    std::string list;
    for (char32_t ch : characters) host::appendUtf8(list, ch);
    return list;
}

// A value converted to code page 437. When refusal is set, codes may be empty or may hold the very
// value that was refused, so it must not be stored.
struct Field {
    std::string codes;
    std::optional<std::string> refusal;
};

// The checks of a value as it would be stored.
std::optional<std::string> refusalOf(std::string_view codes, std::string_view what,
                                     std::string_view written) {
    // The converted codes are what is checked, but the message quotes the value as it was written,
    // which the user can find in the input.
    if (std::optional<std::string_view> why = contacts::whyFileCannotHold(codes))
        return std::string(what) + " " + quoted(written) + " " + std::string(*why);
    // Code page 437 has one byte for each character, so size() counts characters here: 255 times
    // "é" is 510 bytes in UTF-8 and still fits.
    if (codes.size() > longestField)
        return std::string(what) + " " + quoted(written) + " is longer than " +
               std::to_string(longestField) + " characters, the longest an entry can be";
    return std::nullopt;
}

// Turns one UTF-8 value into a Field in a fixed order: line ends to blanks, conversion, then the
// checks on the result. A loss that leaves something usable goes to notes; one that leaves nothing
// is a refusal.
Field fieldOf(std::string_view utf8, std::string_view what, std::vector<std::string>& notes) {
    std::string text = withBlanksForLineEnds(utf8);
    host::Cp437Text converted = host::utf8ToCp437(text);
    if (converted.firstInvalid)
        return {"", std::string(what) + " is not UTF-8 text (byte " +
                        std::to_string(*converted.firstInvalid + 1) +
                        " of it; is the file in another character set?)"};
    if (!converted.leftOut.empty()) {
        // If the text had something in it and only blanks remain after conversion, the value is
        // refused. Storing it would put an empty entry in place of a name or number that was
        // there.
        if (host::trimmed(converted.codes).empty() && !host::trimmed(text).empty())
            return {"", std::string(what) + " " + quoted(text) +
                            " has no character that code page 437 can hold"};
        notes.push_back("left out " + quoted(leftOutList(converted.leftOut)) + " of " +
                        std::string(what) + " " + quoted(text) + ": code page 437 has no such character");
        // No blank is left standing where a character was taken out at an end.
        converted.codes = std::string(host::trimmed(converted.codes));
    }
    return {converted.codes, refusalOf(converted.codes, what, text)};
}

struct Pair {
    std::string areaCode;
    std::string number;
    // False leaves out this one telephone, with a note, while the contact's others are still
    // added. A refusal, by contrast, drops the whole contact.
    bool taken = true;
};

// An area code that the input gives separately is kept apart, and the number is stored as written;
// otherwise splitTelephone divides the text. An earlier refusal is never overwritten, so the first
// reason found is the one reported.
Pair pairOf(const Telephone& telephone, std::vector<std::string>& notes,
            std::optional<std::string>& refusal) {
    if (telephone.areaCode) {
        Field area = fieldOf(*telephone.areaCode, "the area code", notes);
        Field number = fieldOf(telephone.text, "the telephone number", notes);
        if (!refusal) refusal = area.refusal ? area.refusal : number.refusal;
        return {area.codes, number.codes};
    }
    SplitTelephone split = splitTelephone(telephone.text);
    std::string_view written = host::trimmed(telephone.text);
    // Text that yields no number is left out, and whether it has a digit anywhere decides which
    // reason is given. Blank text does not count as a failed number and passes this test without a
    // note.
    if (split.number.empty() && !written.empty()) {
        bool hasDigits = written.find_first_of("0123456789") != std::string_view::npos;
        notes.push_back("left out the telephone number " + quoted(written) +
                        (hasDigits ? ": it does not begin with a number" : ": it has no digits"));
        return {"", "", false};
    }
    // The whole number is dropped rather than stored up to the break, since its first digits alone
    // would be a different number.
    if (split.cutShort) {
        notes.push_back("left out the telephone number " + quoted(written) + ": " +
                        quoted(split.leftOver) + " stands where its digits go on");
        return {"", "", false};
    }
    // From here on the number is kept: the notes below only tell what was changed or left out of
    // it.
    if (split.lettersTaken)
        notes.push_back("took the letters of the telephone number " + quoted(written) +
                        " as the keypad's digits");
    if (!split.extension.empty())
        notes.push_back("left out the extension " + quoted(split.extension) + " of the telephone number " +
                        quoted(written) + ": callbook dials no extension");
    if (!split.leftOver.empty())
        notes.push_back("left out " + quoted(split.leftOver) + " of the telephone number " + quoted(written));
    if (!refusal) refusal = refusalOf(split.number, "the telephone number", written);
    return {split.areaCode, split.number};
}

}  // namespace

std::string shownName(const ImportedContact& contact) {
    if (contact.lastName.empty() && contact.firstName.empty()) return "(no name)";
    if (contact.firstName.empty()) return shown(contact.lastName);
    if (contact.lastName.empty()) return shown(contact.firstName);
    return shown(contact.lastName) + ", " + shown(contact.firstName);
}

// "Smith, Mary Ann" gives last name Smith; without a comma the last word is the last name, so
// "Mary Ann Jones" gives Jones and Mary Ann. A single word becomes the last name. The name must
// not be a view into contact.lastName, which is overwritten before the first name is taken.
void takeWholeName(ImportedContact& contact, std::string_view name) {
    // Trimming first means that a blank found below has a word after it, so the last name cannot
    // come out empty there.
    name = host::trimmed(name);
    if (std::size_t comma = name.find(','); comma != std::string_view::npos) {
        contact.lastName = host::trimmed(name.substr(0, comma));
        contact.firstName = host::trimmed(name.substr(comma + 1));
    } else if (std::size_t blank = name.find_last_of(" \t"); blank != std::string_view::npos) {
        contact.lastName = name.substr(blank + 1);
        contact.firstName = host::trimmed(name.substr(0, blank));
    } else {
        contact.lastName = name;
        // Cleared because the contact may already hold a first name from earlier.
        contact.firstName.clear();
    }
}

// Makes one record for each telephone that is taken, all with the same names. A contact without
// telephones gives no records and no refusal, so callers have to tell the two cases apart by the
// refusal.
BuiltContact recordsOf(const ImportedContact& contact) {
    BuiltContact built;
    built.notes = contact.notes;
    // Names are trimmed as typed entry trims them: a blank at an end (a QUOTED-PRINTABLE
    // "=20") would keep the contact from ever matching a search.
    Field last = fieldOf(host::trimmed(contact.lastName), "the last name", built.notes);
    Field first = fieldOf(host::trimmed(contact.firstName), "the first name", built.notes);
    // The last name's reason goes first, then the first name's; pairOf adds one only when neither
    // name was refused.
    built.refusal = last.refusal ? last.refusal : first.refusal;
    built.records.reserve(contact.telephones.size());
    // Runs on even after a refusal, so that the notes cover every telephone.
    for (const Telephone& telephone : contact.telephones) {
        Pair pair = pairOf(telephone, built.notes, built.refusal);
        if (pair.taken)
            built.records.push_back({last.codes, first.codes, std::move(pair.areaCode), std::move(pair.number)});
    }
    // A refusal may come from a later telephone, when records for earlier ones are already in the
    // list. Clearing them keeps the contact from being added in part.
    if (built.refusal) built.records.clear();
    return built;
}

}  // namespace callbookcontacts
