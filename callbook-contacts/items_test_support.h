// items_test_support.h: the reader tests' view of what a reader gave: one line of text per
// item, and the items of a text fed in two pieces cut at every place.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "callbook-contacts/contacts.h"

namespace callbookcontacts {

// "5: Smith|John [+1 415 555 1234] [area 206|555-1234]" or "7! message".
inline std::string describe(const ReadItem& item) {
    if (const auto* problem = std::get_if<ReadProblem>(&item))
        return std::to_string(problem->line) + "! " + problem->message;
    const auto& contact = std::get<ImportedContact>(item);
    std::string text = std::to_string(contact.line) + ": " + contact.lastName + "|" + contact.firstName;
    for (const Telephone& t : contact.telephones)
        text += t.areaCode ? " [area " + *t.areaCode + "|" + t.text + "]" : " [" + t.text + "]";
    return text;
}

inline std::vector<std::string> describe(const std::vector<ReadItem>& items) {
    std::vector<std::string> lines;
    for (const ReadItem& item : items) lines.push_back(describe(item));
    return lines;
}

// What a reader gives for text fed as text[0, cut) and text[cut, end), for every cut.
template <typename Reader>
std::vector<std::vector<std::string>> describedAtEveryCut(
    std::string_view text,
    const std::function<void(Reader&, std::string_view, std::vector<ReadItem>&)>& feed,
    const std::function<void(Reader&, std::vector<ReadItem>&)>& finish) {
    std::vector<std::vector<std::string>> all;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Reader reader;
        std::vector<ReadItem> items;
        feed(reader, text.substr(0, cut), items);
        feed(reader, text.substr(cut), items);
        finish(reader, items);
        all.push_back(describe(items));
    }
    return all;
}

}  // namespace callbookcontacts
