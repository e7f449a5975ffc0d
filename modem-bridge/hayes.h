// hayes.h: the Hayes command interpreter of modem-bridge, with no I/O at all. Bytes from the
// client go in one at a time; out come the echo and answers for the client, in order, and
// the start or abort of a dial. Registers and settings live in ModemState and survive
// between command lines as in a modem's memory; ATZ and AT&F put them back to defaults.
//
// A command line starts with "AT" (any case) and ends with the S3 character (CR); the
// commands on it run left to right, and the first that fails answers ERROR for the line.
// ATD hands its dial string to the caller as a DialRequest and answers nothing until the
// caller ends the dial with endDial; a byte that arrives meanwhile aborts the dial, as it
// does on a real modem, with NO CARRIER.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace modembridge {

constexpr std::size_t registerCount = 256;
// The longest command line kept after "AT"; a longer one answers ERROR.
constexpr std::size_t commandLineLimit = 255;

enum class ResultCode : std::uint8_t {
    ok = 0,
    connect = 1,
    ring = 2,
    noCarrier = 3,
    error = 4,
    noDialtone = 6,
    busy = 7,
    noAnswer = 8,
};

struct DialRequest {
    std::string number;  // the digits, *, #, A-D in the order dialled; nothing else
    std::string dial;    // the dial string after D, as received, up to a ';' or the line end
    bool voice = false;  // the dial string ended with ';': back to command mode with OK
};

enum class DialEnd {
    reached,  // the call went through and ended: a telephone answered without a carrier
    failed,   // the call could not be placed
};

struct ModemState {
    std::array<std::uint8_t, registerCount> registers{};
    bool echo = true;
    bool quiet = false;
    bool verbose = true;
    std::string identification = "modem-bridge";  // ATI0; ATI3 adds the version
    std::string version;

    // The line being typed: "AT" has been seen and these bytes follow it.
    bool inLine = false;
    std::string line;
    char previous = 0;      // the byte before, to see "AT" and "A/" across reads
    std::string lastLine;   // the last line run, for A/
    bool dialling = false;  // a dial has been handed out and not ended
    bool voiceDial = false;
};

struct ModemReply {
    std::string text;                 // echo and answers, in the order they go out
    std::optional<DialRequest> dial;  // this byte ended a line that dials
    bool dialAborted = false;         // this byte arrived during a dial and aborted it
};

// A modem as it is after power-on or ATZ.
ModemState freshModem();

// Takes one byte from the client (its parity bit is dropped first).
ModemReply feedModem(ModemState& modem, char byte);

// The answer that ends a dial in progress ("" when none is in progress, or with ATQ1).
std::string endDial(ModemState& modem, DialEnd end);

// Forgets a half-typed command line, as when a client goes away.
void forgetLine(ModemState& modem);

// The text of a result code as the modem sends it now (verbose or numeric, or "" when quiet).
std::string resultText(const ModemState& modem, ResultCode code);

}  // namespace modembridge
