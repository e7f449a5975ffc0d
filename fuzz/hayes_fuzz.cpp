// hayes_fuzz.cpp: whatever bytes a client sends, the modem answers with nothing but the echo
// of each byte (its parity bit dropped) and the modem's own texts: result codes, verbose or
// numeric, and information texts (its identification, a register's three digits, the
// service class), each framed by line ends the line may have set. A completed command line
// that does not dial ends in a result code unless the modem is quiet; a dial hands out only
// dialled characters, and the byte that aborts a dial answers NO CARRIER and nothing else.
// The first byte of the input decides how the dials it starts end; the rest is what the
// client sends.
// fuzz-links: modem-bridge/hayes.cpp
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support.h"
#include "modem-bridge/hayes.h"

namespace {

using fuzz::check;
using modembridge::ModemState;

constexpr std::size_t lineEndRegister = 3;
constexpr std::size_t lineFeedRegister = 4;

// The verbose texts and numbers of the result codes the modem has.
struct ResultForm {
    int number;
    const char* text;
};
constexpr ResultForm resultForms[] = {
    {0, "OK"},    {1, "CONNECT"},     {2, "RING"}, {3, "NO CARRIER"},
    {4, "ERROR"}, {6, "NO DIALTONE"}, {7, "BUSY"}, {8, "NO ANSWER"},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The values a line may give register which ("Sn=v" with n reading as which), besides the
// ones it had before and after the line and the default a reset puts back.
std::set<char> valuesOf(std::size_t which, std::string_view line, const ModemState& before,
                        const ModemState& after) {
    std::set<char> values{static_cast<char>(before.registers[which]),
                          static_cast<char>(after.registers[which]),
                          static_cast<char>(modembridge::freshModem().registers[which])};
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        if (upper(line[pos]) != 'S') continue;
        std::size_t at = pos + 1;
        unsigned number = 0;
        bool digits = false;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && number < 1000) {
            number = number * 10 + static_cast<unsigned>(line[at++] - '0');
            digits = true;
        }
        if (!digits || number != which || at >= line.size() || line[at] != '=') continue;
        unsigned value = 0;
        for (++at; at < line.size() && line[at] >= '0' && line[at] <= '9' && value < 1000; ++at)
            value = value * 10 + static_cast<unsigned>(line[at] - '0');
        if (value <= 255) values.insert(static_cast<char>(value));
    }
    return values;
}

// What the modem may send for a line: its texts framed by line ends the line may have set.
struct Vocabulary {
    std::set<char> ends;
    std::set<char> feeds;
    std::vector<std::string> infos;  // identification texts; a register's digits aside
};

Vocabulary vocabularyOf(const ModemState& before, const ModemState& after, std::string_view line) {
    return {valuesOf(lineEndRegister, line, before, after),
            valuesOf(lineFeedRegister, line, before, after),
            // the identification texts, and the one service class offered (+FCLASS? and =?)
            {before.identification, before.identification + " " + before.version, "0"}};
}

bool registerDigits(std::string_view text) {
    if (text.size() < 3) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return std::stoi(std::string(text.substr(0, 3))) <= 255;
}

// The lengths of the texts that text may start with: a result code or an information text,
// verbose (between line ends) or numeric (a result's number and the line end; information
// followed by both line ends).
std::vector<std::size_t> leadingTexts(std::string_view text, const Vocabulary& words) {
    std::vector<std::size_t> lengths;
    auto startsAt = [&](std::size_t at, std::string_view piece) {
        return text.size() >= at + piece.size() && text.substr(at, piece.size()) == piece;
    };
    for (char end : words.ends) {
        for (char feed : words.feeds) {
            const std::string both{end, feed};
            // A piece at at, followed by both line ends.
            auto closed = [&](std::size_t at, std::size_t length) {
                if (startsAt(at + length, both)) lengths.push_back(at + length + both.size());
            };
            auto informationAt = [&](std::size_t at) {
                for (const std::string& info : words.infos)
                    if (startsAt(at, info)) closed(at, info.size());
                if (registerDigits(text.substr(at))) closed(at, 3);
            };
            informationAt(0);
            for (const ResultForm& form : resultForms) {
                std::string number = std::to_string(form.number) + end;
                if (startsAt(0, number)) lengths.push_back(number.size());
            }
            if (!startsAt(0, both)) continue;
            informationAt(both.size());
            for (const ResultForm& form : resultForms)
                if (startsAt(both.size(), form.text))
                    closed(both.size(), std::string_view(form.text).size());
        }
    }
    return lengths;
}

// Whether text is a run of the modem's texts, one after another.
bool madeOf(std::string_view text, const Vocabulary& words) {
    if (text.empty()) return true;
    for (std::size_t length : leadingTexts(text, words))
        if (madeOf(text.substr(length), words)) return true;
    return false;
}

// The result code the modem sends now, in its present form ("" when quiet).
bool endsInAResultCode(std::string_view text, const ModemState& modem) {
    char end = static_cast<char>(modem.registers[lineEndRegister]);
    char feed = static_cast<char>(modem.registers[lineFeedRegister]);
    for (const ResultForm& form : resultForms) {
        std::string expected = modem.verbose ? std::string{end, feed} + form.text + end + feed
                                             : std::to_string(form.number) + end;
        if (text.size() >= expected.size() && text.substr(text.size() - expected.size()) == expected)
            return true;
    }
    return false;
}

bool onlyDialled(const std::string& number) {
    for (char c : number) {
        bool digit = c >= '0' && c <= '9';
        if (!digit && c != '*' && c != '#' && !(c >= 'A' && c <= 'D')) return false;
    }
    return true;
}

// The answer to the end of a dial: OK, NO CARRIER or NO DIALTONE in the present form, or
// nothing when quiet.
void checkDialEnd(const std::string& text, const ModemState& modem) {
    if (modem.quiet) {
        check(text.empty());
        return;
    }
    check(endsInAResultCode(text, modem));
    check(madeOf(text, vocabularyOf(modem, modem, "")));
}

void feedOne(ModemState& modem, char byte) {
    ModemState before = modem;
    modembridge::ModemReply reply = modembridge::feedModem(modem, byte);
    char sent = static_cast<char>(byte & 0x7f);
    std::string_view text = reply.text;
    if (before.dialling) {
        check(reply.dialAborted && !reply.dial && !modem.dialling);
        checkDialEnd(reply.text, modem);
        return;
    }
    check(!reply.dialAborted);
    if (before.echo) {
        check(!text.empty() && text[0] == sent);
        text.remove_prefix(1);
    }
    bool lineEnded = before.inLine && sent == static_cast<char>(before.registers[lineEndRegister]);
    bool repeated = !before.inLine && upper(before.previous) == 'A' && sent == '/';
    if (!lineEnded && !repeated) {
        check(text.empty() && !reply.dial);
        return;
    }
    std::string_view line = modem.lastLine;
    check(madeOf(text, vocabularyOf(before, modem, line)));
    if (reply.dial) {
        check(modem.dialling && onlyDialled(reply.dial->number) && !reply.dial->number.empty());
    } else if (!modem.quiet) {
        check(endsInAResultCode(text, modem));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    unsigned dialEnds = data[0];
    ModemState modem = modembridge::freshModem();
    modem.version = "1.0";
    int dials = 0;
    for (std::size_t i = 1; i < size; ++i) {
        feedOne(modem, static_cast<char>(data[i]));
        if (!modem.dialling) continue;
        // Two bits a dial: it went through, it failed, or the next byte aborts it.
        unsigned how = (dialEnds >> (2 * (dials++ % 4))) & 3;
        if (how == 0) checkDialEnd(modembridge::endDial(modem, modembridge::DialEnd::reached), modem);
        if (how == 1) checkDialEnd(modembridge::endDial(modem, modembridge::DialEnd::failed), modem);
    }
    return 0;
}
