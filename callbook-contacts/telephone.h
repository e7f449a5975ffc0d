// telephone.h: a telephone number as written (UTF-8) split into the area code and number
// fields of a contact the way callbook dials them: a North American number (+1 415 555 1234,
// (415) 555-1234, 1-415-555-1234, 415.555.1234) gives its three-digit area code and its
// seven-digit number, which callbook dials as "1," area code, number (or the number alone
// when the area code is the local one); a number of another country ("+44 20 7946 0958")
// gets the international prefix, 011 and its digits, with the area code empty; any other
// number keeps its digits in the number field with the area code empty, dialled as they
// stand. Blanks, hyphens, dots, slashes and parentheses are layout; a "tel:" in front is
// dropped. Letters in the number are the keypad's digits (1-800-FLOWERS); an extension
// after it (ext 99, x99, ;ext=99) and any other text that follows a whole number are given
// back apart, for a note. And the other way: the text that an export writes for the two
// fields.
#pragma once

#include <string>
#include <string_view>

namespace callbookcontacts {

struct SplitTelephone {
    std::string areaCode;   // digits only, or empty
    std::string number;     // digits only
    std::string extension;  // "ext 99" and what follows it, trimmed; callbook cannot dial it
    std::string leftOver;   // other text after the number proper, trimmed; empty when none
    bool lettersTaken = false;  // letters of the number proper became keypad digits
    // The left over text stands where the number is not yet whole (555 *86): the digits
    // before it are not a number to store.
    bool cutShort = false;
};

SplitTelephone splitTelephone(std::string_view text);

// The text of a telephone for the two fields as stored (code page 437), in the form a phone
// dials from anywhere: "+1 415-555-1234" for a North American pair, and for seven digits
// alone with the local area code; "+44..." for 011 and digits; else the area code and
// number with "+1 " in front and a blank between, or the number alone.
std::string telephoneText(std::string_view areaCode, std::string_view number, std::string_view localArea);

}  // namespace callbookcontacts
