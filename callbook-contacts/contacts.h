// contacts.h: what the readers of vCard and CSV files give: contacts as the file has them, in
// UTF-8, each with the line it starts on, and problems that stand for a contact that could
// not be read whole. Turning them into records of the contacts file is records.h's part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace callbookcontacts {

// Bounds on what a reader holds at once, so that no input (a 10 MB line, a card of a million
// numbers) makes it grow without limit.
constexpr std::size_t longestLine = 64 * 1024;      // a line of a property or a CSV header kept
constexpr std::size_t largestContact = 1024 * 1024; // the kept text of one card or CSV record
constexpr std::size_t mostColumns = 4096;

// What a number reaches: a voice telephone, or a fax machine or pager that nobody talks to.
enum class TelephoneKind : std::uint8_t { voice, fax, pager };

struct Telephone {
    std::string text;  // the number as written
    // Set when the file gives the area code apart, as this program's own exports do: text is
    // then the number field as it is to be stored, not split.
    std::optional<std::string> areaCode;
    TelephoneKind kind = TelephoneKind::voice;
};

struct ImportedContact {
    std::string lastName;
    std::string firstName;
    std::vector<Telephone> telephones;  // in the order of the file; may be empty
    std::uint64_t line = 0;             // where the contact begins
    std::vector<std::string> notes;     // what of the contact was not read, in plain words
};

// A name written whole ("Jane Doe", "Doe, Jane") as the last and first name of contact: the
// part before a comma is the last name; without a comma the last word is.
void takeWholeName(ImportedContact& contact, std::string_view name);

// Something not read: a contact refused whole, or text that is not part of any contact.
struct ReadProblem {
    std::uint64_t line = 0;  // where the fault lies
    std::string message;     // plain words, values already shown with visibleText
};

using ReadItem = std::variant<ImportedContact, ReadProblem>;

// What a reader over a fresh State, fed by read and ended by finish, makes of a whole text
// given at once.
template <typename State, auto read, auto finish>
std::vector<ReadItem> readWholeText(std::string_view text) {
    State state;
    std::vector<ReadItem> items;
    read(state, text, items);
    finish(state, items);
    return items;
}

}  // namespace callbookcontacts
