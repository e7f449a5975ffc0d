// hayes.cpp: command lines, their commands, the dial string and the answers' forms. The
// commands are a table of letters (alone, or after '&' or '\\') with the highest value each
// takes, and a table of the extended "+NAME" commands with the forms each takes; what is not
// in the tables answers ERROR. Blanks anywhere in a command line count for nothing, as on a
// Hayes modem, except in the dial string, which is handed on as it was typed.
#include "modem-bridge/hayes.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "host/text.h"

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
    {7, 60},   // seconds to wait for a carrier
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

// A command of one letter (alone, or after the prefix '&' or '\\') and a value from 0 to
// highest, 0 when the value is left out.
struct CommandRow {
    char prefix;  // '\0' for none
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

// Z and &F: the settings after power-on, with the line being typed kept.
void reset(ModemState& modem, int, std::string&, bool&) { resetModem(modem); }

void identify(ModemState& modem, int value, std::string& info, bool& failed) {
    if (value == 0) addInfo(modem, info, modem.identification);
    else if (value == 3) addInfo(modem, info, modem.identification + " " + modem.version);
    else failed = true;
}

// Speaker, result set, hook, dial mode and the lines' behaviour: accepted and kept nowhere,
// since there is no speaker, no line of our own and no signal lines.
void acceptOnly(ModemState&, int, std::string&, bool&) {}

constexpr CommandRow commandTable[] = {
    {'\0', 'E', 1, [](ModemState& m, int v, std::string&, bool&) { m.echo = v != 0; }},
    {'\0', 'Q', 1, [](ModemState& m, int v, std::string&, bool&) { m.quiet = v != 0; }},
    {'\0', 'V', 1, [](ModemState& m, int v, std::string&, bool&) { m.verbose = v != 0; }},
    {'\0', 'Z', 1, reset},
    {'\0', 'I', 9, identify},
    {'\0', 'H', 1, acceptOnly},  // on hook; the telephone keeps its call
    {'\0', 'L', 3, acceptOnly},  // speaker loudness
    {'\0', 'M', 3, acceptOnly},  // speaker on or off
    {'\0', 'X', 4, acceptOnly},  // which result codes
    {'\0', 'T', 0, acceptOnly},  // tone dialling
    {'\0', 'P', 0, acceptOnly},  // pulse dialling
    {'\0', 'Y', 1, acceptOnly},  // hanging up on a long space
    {'\0', 'J', 1, acceptOnly},  // the speed the client talks at
    {'&', 'F', 0, reset},
    {'&', 'C', 1, acceptOnly},  // carrier line
    {'&', 'D', 3, acceptOnly},  // what a dropped DTR does
    {'&', 'K', 6, acceptOnly},  // flow control: a pseudo-terminal needs none
    {'&', 'W', 1, acceptOnly},  // store the profile: nothing survives the bridge anyway
    {'&', 'V', 1, acceptOnly},  // show the profiles: there are none to show
    {'&', 'Y', 3, acceptOnly},  // the profile to start with
    {'\\', 'N', 7, acceptOnly},  // error control: a pseudo-terminal loses nothing
};

// The forms an extended command takes: "+NAME" alone, "+NAME?" (read), "+NAME=?" (test)
// and "+NAME=v" with v from 0 to highestValue (-1: no such form). Each form answers with its
// information text, "" for none.
struct ExtendedRow {
    std::string_view name;
    bool action;
    std::optional<std::string_view> read;
    std::optional<std::string_view> test;
    int highestValue;
};

// Identification and the modulation in use: what the bridge would say of itself is its ATI,
// so these answer with nothing but their result. Only data service (+FCLASS=0) is offered.
constexpr ExtendedRow extendedTable[] = {
    {"GMI", true, std::nullopt, std::nullopt, -1},
    {"GMM", true, std::nullopt, std::nullopt, -1},
    {"GMR", true, std::nullopt, std::nullopt, -1},
    {"GCAP", true, std::nullopt, std::nullopt, -1},
    {"MS", false, "", std::nullopt, -1},
    {"FCLASS", false, "0", "0", 0},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A command line as the commands read it: blanks are passed over wherever they stand.
struct LineReader {
    std::string_view text;
    std::size_t pos = 0;

    void skipBlanks() {
        while (pos < text.size() && text[pos] == ' ') ++pos;
    }
    bool atEnd() {
        skipBlanks();
        return pos >= text.size();
    }
    char peek() { return atEnd() ? '\0' : host::upperLetter(text[pos]); }
    char take() { return atEnd() ? '\0' : host::upperLetter(text[pos++]); }
    bool takeIf(char c) {
        if (peek() != c) return false;
        ++pos;
        return true;
    }
    // The rest as typed, blanks and all.
    std::string_view rest() const { return text.substr(std::min(pos, text.size())); }
};

// Reads a decimal number (none: 0); values beyond 999 read as 1000.
int readNumber(LineReader& line) {
    int value = 0;
    while (isDigit(line.peek())) {
        value = value * 10 + (line.take() - '0');
        if (value > 999) value = 1000;
    }
    return value;
}

// How each character of a dial string counts.
enum class DialRole { dialled, pause, ignored, modifier, end, refused };

DialRole dialRole(char c) {
    char u = host::upperLetter(c);
    if (isDigit(u) || u == '*' || u == '#' || (u >= 'A' && u <= 'D')) return DialRole::dialled;
    if (u == ',' || u == 'W') return DialRole::pause;
    if (u == ' ' || u == '-' || u == '(' || u == ')' || u == '.') return DialRole::ignored;
    // Tone, pulse, wait for quiet answer, flash: the telephone at the far end needs none.
    if (u == 'T' || u == 'P' || u == '@' || u == '!') return DialRole::modifier;
    if (u == ';') return DialRole::end;
    return DialRole::refused;
}

// The dial string after D; nothing when it holds a character a dial string may not hold,
// or anything but blanks after a ';'.
std::optional<DialRequest> readDialString(std::string_view text) {
    DialRequest request;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        switch (dialRole(text[pos])) {
            case DialRole::dialled: request.number += host::upperLetter(text[pos]); break;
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

const CommandRow* findCommand(char prefix, char letter) {
    for (const CommandRow& row : commandTable)
        if (row.prefix == prefix && row.letter == letter) return &row;
    return nullptr;
}

// "Sn=v" sets register n, "Sn?" shows it as three digits.
bool runRegister(ModemState& modem, LineReader& line, std::string& info) {
    if (!isDigit(line.peek())) return false;
    int number = readNumber(line);
    if (number >= static_cast<int>(registerCount)) return false;
    if (line.takeIf('?')) {
        std::string digits = std::to_string(modem.registers[static_cast<std::size_t>(number)]);
        addInfo(modem, info, std::string(3 - digits.size(), '0') + digits);
        return true;
    }
    if (!line.takeIf('=')) return false;
    int value = readNumber(line);
    if (value > 255) return false;
    modem.registers[static_cast<std::size_t>(number)] = static_cast<std::uint8_t>(value);
    return true;
}

bool isNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || isDigit(c); }

void addInfoIfAny(const ModemState& modem, std::string& info, std::string_view text) {
    if (!text.empty()) addInfo(modem, info, std::string(text));
}

// "+NAME" in one of its forms, then a ';' that may part it from the next command.
bool runExtended(ModemState& modem, LineReader& line, std::string& info) {
    std::string name;
    while (isNameCharacter(line.peek())) name += line.take();
    const ExtendedRow* row = nullptr;
    for (const ExtendedRow& candidate : extendedTable)
        if (candidate.name == name) row = &candidate;
    if (row == nullptr) return false;
    bool known = true;
    if (line.takeIf('?')) {
        known = row->read.has_value();
        if (known) addInfoIfAny(modem, info, *row->read);
    } else if (line.takeIf('=')) {
        if (line.takeIf('?')) {
            known = row->test.has_value();
            if (known) addInfoIfAny(modem, info, *row->test);
        } else {
            known = isDigit(line.peek()) && readNumber(line) <= row->highestValue;
        }
    } else {
        known = row->action;
    }
    line.takeIf(';');
    return known;
}

struct LineOutcome {
    std::string info;
    bool failed = false;
    bool dials = false;
    DialRequest dial;
};

// Runs the commands of a line (the bytes after "AT") from left to right.
LineOutcome runCommands(ModemState& modem, std::string_view text) {
    LineOutcome outcome;
    LineReader line{text};
    while (!line.atEnd() && !outcome.failed) {
        char letter = line.take();
        if (letter == 'D') {
            std::optional<DialRequest> dial = readDialString(line.rest());
            outcome.failed = !dial;
            if (dial) outcome.dial = *dial;
            outcome.dials = !outcome.failed;
            return outcome;
        }
        if (letter == 'S') {
            outcome.failed = !runRegister(modem, line, outcome.info);
            continue;
        }
        if (letter == '+') {
            outcome.failed = !runExtended(modem, line, outcome.info);
            continue;
        }
        char prefix = '\0';
        if (letter == '&' || letter == '\\') {
            prefix = letter;
            letter = line.take();
        }
        const CommandRow* command = findCommand(prefix, letter);
        int value = readNumber(line);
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
    char previous = host::upperLetter(modem.previous);
    modem.previous = byte;
    if (previous == 'A' && host::upperLetter(byte) == 'T') {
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
