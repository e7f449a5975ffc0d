// hayes.cpp: command lines, their commands, the dial string and the answers' forms. The
// commands are a table of letters with the highest value each takes; what is not in the
// table answers ERROR.
#include "modem-bridge/hayes.h"

#include <cstddef>

namespace modembridge {
namespace {

enum class Register : std::size_t {
    lineEnd = 3,    // S3: ends a command line, and starts and ends every answer
    lineFeed = 4,   // S4: follows S3 in verbose answers
    backspace = 5,  // S5: takes back the last byte of the line being typed
};

// Registers after power-on and ATZ; the rest are 0.
struct RegisterDefault {
    std::size_t number;
    std::uint8_t value;
};

constexpr RegisterDefault registerDefaults[] = {
    {2, 43},   // escape character '+'
    {3, 13},   // CR
    {4, 10},   // LF
    {5, 8},    // BS
    {6, 2},    // seconds to wait for a dial tone
    {7, 50},   // seconds to wait for a carrier
    {8, 2},    // seconds of a ',' pause
    {9, 6},    // tenths of a second of carrier before it counts
    {10, 14},  // tenths of a second of lost carrier before hanging up
    {11, 95},  // milliseconds of a tone-dialled digit
    {12, 50},  // fiftieths of a second of guard time around the escape sequence
};

struct ResultRow {
    ResultCode code;
    const char* text;
};

constexpr ResultRow resultTexts[] = {
    {ResultCode::ok, "OK"},
    {ResultCode::connect, "CONNECT"},
    {ResultCode::ring, "RING"},
    {ResultCode::noCarrier, "NO CARRIER"},
    {ResultCode::error, "ERROR"},
    {ResultCode::noDialtone, "NO DIALTONE"},
    {ResultCode::busy, "BUSY"},
    {ResultCode::noAnswer, "NO ANSWER"},
};

// A command of one letter (or '&' and a letter) and a value from 0 to highest, 0 when the
// value is left out.
struct CommandRow {
    bool ampersand;
    char letter;
    int highest;
    void (*run)(ModemState&, int value, std::string& info, bool& failed);
};

char registerByte(const ModemState& modem, Register which) {
    return static_cast<char>(modem.registers[static_cast<std::size_t>(which)]);
}

void resetModem(ModemState& modem) {
    ModemState fresh = freshModem();
    fresh.identification = modem.identification;
    fresh.version = modem.version;
    fresh.inLine = modem.inLine;
    fresh.line = modem.line;
    fresh.previous = modem.previous;
    fresh.lastLine = modem.lastLine;
    modem = fresh;
}

// Information text: in verbose form between line ends, in numeric form followed by one.
void addInfo(const ModemState& modem, std::string& info, const std::string& text) {
    std::string end{registerByte(modem, Register::lineEnd),
                    registerByte(modem, Register::lineFeed)};
    info += (modem.verbose ? end : std::string()) + text + end;
}

void identify(ModemState& modem, int value, std::string& info, bool& failed) {
    if (value == 0) addInfo(modem, info, modem.identification);
    else if (value == 3) addInfo(modem, info, modem.identification + " " + modem.version);
    else failed = true;
}

// Speaker, result set, hook, dial mode and the lines' behaviour: accepted and kept nowhere,
// since there is no speaker, no line of our own and no signal lines.
void acceptOnly(ModemState&, int, std::string&, bool&) {}

constexpr CommandRow commandTable[] = {
    {false, 'E', 1, [](ModemState& m, int v, std::string&, bool&) { m.echo = v != 0; }},
    {false, 'Q', 1, [](ModemState& m, int v, std::string&, bool&) { m.quiet = v != 0; }},
    {false, 'V', 1, [](ModemState& m, int v, std::string&, bool&) { m.verbose = v != 0; }},
    {false, 'Z', 1, [](ModemState& m, int, std::string&, bool&) { resetModem(m); }},
    {false, 'I', 9, identify},
    {false, 'H', 1, acceptOnly},  // on hook; the telephone keeps its call
    {false, 'L', 3, acceptOnly},  // speaker loudness
    {false, 'M', 3, acceptOnly},  // speaker on or off
    {false, 'X', 4, acceptOnly},  // which result codes
    {false, 'T', 0, acceptOnly},  // tone dialling
    {false, 'P', 0, acceptOnly},  // pulse dialling
    {true, 'F', 0, [](ModemState& m, int, std::string&, bool&) { resetModem(m); }},
    {true, 'C', 1, acceptOnly},  // carrier line
    {true, 'D', 3, acceptOnly},  // what a dropped DTR does
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at pos (none: 0); values beyond 999 read as 1000.
int readNumber(std::string_view text, std::size_t& pos) {
    int value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        if (value > 999) value = 1000;
        ++pos;
    }
    return value;
}

// How each character of a dial string counts.
enum class DialRole { dialled, pause, ignored, modifier, end, refused };

DialRole dialRole(char c) {
    char u = upper(c);
    if (isDigit(u) || u == '*' || u == '#' || (u >= 'A' && u <= 'D')) return DialRole::dialled;
    if (u == ',' || u == 'W') return DialRole::pause;
    if (u == ' ' || u == '-' || u == '(' || u == ')' || u == '.') return DialRole::ignored;
    if (u == 'T' || u == 'P') return DialRole::modifier;
    if (u == ';') return DialRole::end;
    return DialRole::refused;
}

// The dial string after D; nothing when it holds a character a dial string may not hold,
// or anything but blanks after a ';'.
std::optional<DialRequest> readDialString(std::string_view text) {
    DialRequest request;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        switch (dialRole(text[pos])) {
            case DialRole::dialled: request.number += upper(text[pos]); break;
            case DialRole::pause:
            case DialRole::ignored:
            case DialRole::modifier: break;
            case DialRole::refused: return std::nullopt;
            case DialRole::end:
                if (text.substr(pos + 1).find_first_not_of(' ') != std::string_view::npos)
                    return std::nullopt;
                request.voice = true;
                request.dial = std::string(text.substr(0, pos));
                return request;
        }
    }
    request.dial = std::string(text);
    return request;
}

const CommandRow* findCommand(bool ampersand, char letter) {
    for (const CommandRow& row : commandTable)
        if (row.ampersand == ampersand && row.letter == letter) return &row;
    return nullptr;
}

// "Sn=v" sets register n, "Sn?" shows it as three digits.
bool runRegister(ModemState& modem, std::string_view line, std::size_t& pos, std::string& info) {
    if (pos >= line.size() || !isDigit(line[pos])) return false;
    int number = readNumber(line, pos);
    if (number >= static_cast<int>(registerCount) || pos >= line.size()) return false;
    if (line[pos] == '?') {
        ++pos;
        std::string digits = std::to_string(modem.registers[static_cast<std::size_t>(number)]);
        addInfo(modem, info, std::string(3 - digits.size(), '0') + digits);
        return true;
    }
    if (line[pos] != '=') return false;
    ++pos;
    int value = readNumber(line, pos);
    if (value > 255) return false;
    modem.registers[static_cast<std::size_t>(number)] = static_cast<std::uint8_t>(value);
    return true;
}

struct LineOutcome {
    std::string info;
    bool failed = false;
    bool dials = false;
    DialRequest dial;
};

// Runs the commands of a line (the bytes after "AT") from left to right.
LineOutcome runCommands(ModemState& modem, std::string_view line) {
    LineOutcome outcome;
    std::size_t pos = 0;
    while (pos < line.size() && !outcome.failed) {
        char letter = upper(line[pos++]);
        if (letter == ' ') continue;
        if (letter == 'D') {
            std::optional<DialRequest> dial = readDialString(line.substr(pos));
            outcome.failed = !dial;
            if (dial) outcome.dial = *dial;
            outcome.dials = !outcome.failed;
            return outcome;
        }
        if (letter == 'S') {
            outcome.failed = !runRegister(modem, line, pos, outcome.info);
            continue;
        }
        bool ampersand = letter == '&';
        if (ampersand) letter = pos < line.size() ? upper(line[pos++]) : '\0';
        const CommandRow* command = findCommand(ampersand, letter);
        int value = readNumber(line, pos);
        if (command == nullptr || value > command->highest) {
            outcome.failed = true;
            break;
        }
        command->run(modem, value, outcome.info, outcome.failed);
    }
    return outcome;
}

// The answer to a dial that sends nothing to COMMAND: no number, so no telephone answers.
std::string answerEmptyDial(const ModemState& modem, bool voice) {
    return resultText(modem, voice ? ResultCode::ok : ResultCode::noCarrier);
}

void runLine(ModemState& modem, ModemReply& reply) {
    std::string line = modem.line;
    bool tooLong = line.size() > commandLineLimit;
    modem.inLine = false;
    modem.line.clear();
    modem.previous = 0;
    modem.lastLine = line;
    if (tooLong) {
        reply.text += resultText(modem, ResultCode::error);
        return;
    }
    LineOutcome outcome = runCommands(modem, line);
    reply.text += outcome.info;
    if (outcome.failed) {
        reply.text += resultText(modem, ResultCode::error);
    } else if (!outcome.dials) {
        reply.text += resultText(modem, ResultCode::ok);
    } else if (outcome.dial.number.empty()) {
        reply.text += answerEmptyDial(modem, outcome.dial.voice);
    } else {
        modem.dialling = true;
        modem.voiceDial = outcome.dial.voice;
        reply.dial = outcome.dial;
    }
}

bool isControl(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

void typeIntoLine(ModemState& modem, char byte) {
    if (byte == registerByte(modem, Register::backspace)) {
        if (!modem.line.empty()) modem.line.pop_back();
        return;
    }
    if (isControl(byte)) return;
    // One byte past the limit is kept, so that the line is known to be too long.
    if (modem.line.size() <= commandLineLimit) modem.line += byte;
}

}  // namespace

ModemState freshModem() {
    ModemState modem;
    for (const RegisterDefault& row : registerDefaults) modem.registers[row.number] = row.value;
    return modem;
}

std::string resultText(const ModemState& modem, ResultCode code) {
    if (modem.quiet) return {};
    char lineEnd = registerByte(modem, Register::lineEnd);
    if (!modem.verbose) return std::to_string(static_cast<int>(code)) + lineEnd;
    char lineFeed = registerByte(modem, Register::lineFeed);
    for (const ResultRow& row : resultTexts) {
        if (row.code == code) return std::string{lineEnd, lineFeed} + row.text + lineEnd + lineFeed;
    }
    return {};
}

ModemReply feedModem(ModemState& modem, char byte) {
    ModemReply reply;
    byte = static_cast<char>(byte & 0x7f);
    if (modem.dialling) {
        // The byte that aborts a dial is spent on it.
        modem.dialling = false;
        reply.dialAborted = true;
        reply.text = resultText(modem, ResultCode::noCarrier);
        return reply;
    }
    if (modem.echo) reply.text += byte;
    if (modem.inLine) {
        if (byte == registerByte(modem, Register::lineEnd))
            runLine(modem, reply);
        else
            typeIntoLine(modem, byte);
        return reply;
    }
    char previous = upper(modem.previous);
    modem.previous = byte;
    if (previous == 'A' && upper(byte) == 'T') {
        modem.inLine = true;
        modem.line.clear();
    } else if (previous == 'A' && byte == '/') {
        modem.line = modem.lastLine;
        runLine(modem, reply);
    }
    return reply;
}

std::string endDial(ModemState& modem, DialEnd end) {
    if (!modem.dialling) return {};
    modem.dialling = false;
    if (end == DialEnd::failed) return resultText(modem, ResultCode::noDialtone);
    return resultText(modem, modem.voiceDial ? ResultCode::ok : ResultCode::noCarrier);
}

void forgetLine(ModemState& modem) {
    modem.inLine = false;
    modem.line.clear();
    modem.previous = 0;
}

}  // namespace modembridge
