// call.h: the COMMAND that places a call for the modem, and the one call that runs at a
// time. COMMAND is a program and argument templates; a dial runs the program, without a
// shell and with this process's environment, with "{number}" and "{dial}" in the
// arguments replaced by the dial request's number and dial string, and "{e164}" by the
// number in international form (+1 and the local area code before seven digits, as
// CALLBOOK_AREA_CODE sets it; + for 1 and ten digits or for 011 and a country code). Only the characters a
// dial string may hold ever reach an argument, whatever the request carries.
#pragma once

#include <string>
#include <vector>

#include "modem-bridge/hayes.h"

namespace modembridge {

struct DialCommand {
    std::string program;                 // the file to run, as found when the bridge started
    std::vector<std::string> arguments;  // templates
};

// The arguments for a dial: every placeholder replaced, nothing else changed. "{dial}"
// never starts with a blank, "-" or ".", so that it cannot be taken as an option.
std::vector<std::string> argumentsFor(const DialCommand& command, const DialRequest& request);

// A started COMMAND. While `dialling`, the modem waits for it to end to answer; after an
// abort it runs on as the telephone's call, with nobody waiting for its answer.
struct Call {
    int pid = -1;
    bool dialling = false;
};

bool callRunning(const Call& call);

// Starts COMMAND for a dial, ending the call that still runs first (one line, one call).
// False when the program could not be started; the reason is on standard error.
bool startCall(Call& call, const DialCommand& command, const DialRequest& request);

// Whether the running call has ended; its exit status (or 128 + signal) then.
bool callEnded(Call& call, int& exitStatus);

// Asks a running call to end (SIGTERM), waits for it a little, then kills it.
void endCall(Call& call);

}  // namespace modembridge
