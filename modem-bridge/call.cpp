// call.cpp: argument templates and the COMMAND's process. Messages about calls go to
// standard error with every value in visible form.
#include "modem-bridge/call.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "contacts/dialrule.h"
#include "host/process.h"
#include "host/text.h"

namespace modembridge {
namespace {

using Clock = std::chrono::steady_clock;

// How long an ended call may take to go before it is killed.
constexpr auto endGrace = std::chrono::seconds(2);

// Ties a template's placeholder to the filter its value passes first. "{e164}" has no entry of
// this kind because its value is worked out from the number after filtering.
struct Placeholder {
    std::string_view name;
    std::string_view allowed;  // the only characters its value may carry
};

constexpr Placeholder numberPlaceholder{"{number}", "0123456789*#ABCD"};
constexpr Placeholder dialPlaceholder{"{dial}", "0123456789*#ABCDabcd,WwTtPp -()."};
constexpr std::string_view e164Placeholder = "{e164}";
// Characters that a dial string ignores and that would make an argument an option when it
// starts with them: dropped there.
constexpr std::string_view ignoredAtDialStart = " -.";

// Drops every other character instead of refusing the text, so digits on both sides of a dropped
// one close up: "55;5" becomes "555".
std::string onlyAllowed(std::string_view text, std::string_view allowed) {
    std::string kept;
    for (char c : text)
        if (allowed.find(c) != std::string_view::npos) kept += c;
    return kept;
}

struct Values {
    std::string number, dial, e164;
};

// Goes through the template once, left to right, and never scans an inserted value again. The
// closing brace is part of the name and case counts, so "{numbers}" and "{NUMBER}" stay as they
// stand.
std::string filledIn(std::string_view argument, const Values& values) {
    const std::pair<std::string_view, const std::string*> placeholders[] = {
        {numberPlaceholder.name, &values.number}, {dialPlaceholder.name, &values.dial}, {e164Placeholder, &values.e164}};
    std::string out;
    std::size_t pos = 0;
    while (pos < argument.size()) {
        std::string_view rest = argument.substr(pos);
        auto found = std::find_if(std::begin(placeholders), std::end(placeholders),
                                  [&](const auto& placeholder) { return rest.starts_with(placeholder.first); });
        if (found != std::end(placeholders)) {
            out += *found->second;
            pos += found->first.size();
        } else {
            // No placeholder starts here: one character is copied and the search resumes at the
            // next, so a lone "{" is ordinary text.
            out += argument[pos++];
        }
    }
    return out;
}

const char* startFailure(host::StartResult result) {
    switch (result) {
        case host::StartResult::notFound: return "no such file";
        case host::StartResult::notProgram: return "not a program that can be run";
        case host::StartResult::noMemory: return "no memory or process slot";
        case host::StartResult::finished: break;
    }
    return "cannot start";
}

// For messages only: arguments are joined by blanks without quotes, so one that holds a blank
// looks like two.
std::string shownCommand(const std::string& program, const std::vector<std::string>& args) {
    std::string shown = host::visibleText(program);
    for (const std::string& arg : args) shown += " " + host::visibleText(arg);
    return shown;
}

void reportEnd(int exitStatus) {
    std::fprintf(stderr, "modem-bridge: the call's command ended with status %d\n", exitStatus);
}

}  // namespace

std::vector<std::string> argumentsFor(const DialCommand& command, const DialRequest& request) {
    Values values;
    values.number = onlyAllowed(request.number, numberPlaceholder.allowed);
    values.dial = onlyAllowed(request.dial, dialPlaceholder.allowed);
    // Has to follow the filter: ";-Dd 5" is "-Dd 5" by now and becomes "Dd 5", while trimming
    // first would stop at the ";" and leave the "-" in front. When only ignored characters are
    // left, the search gives npos and erase empties the string.
    values.dial.erase(0, values.dial.find_first_not_of(ignoredAtDialStart));
    values.e164 = contacts::internationalForm(values.number, contacts::localAreaCode());
    std::vector<std::string> arguments;
    for (const std::string& argument : command.arguments) arguments.push_back(filledIn(argument, values));
    return arguments;
}

bool callRunning(const Call& call) { return call.pid > 0; }

bool startCall(Call& call, const DialCommand& command, const DialRequest& request) {
    int status = 0;
    // callEnded also reports and clears a call that is already over, so only one still alive gets
    // the message and the wait in endCall.
    if (callRunning(call) && !callEnded(call, status)) {
        std::fprintf(stderr, "modem-bridge: ending the last call for the new one\n");
        endCall(call);
    }
    std::vector<std::string> arguments = argumentsFor(command, request);
    std::fprintf(stderr, "modem-bridge: dialling %s: %s\n",
                 host::visibleText(request.number).c_str(),
                 shownCommand(command.program, arguments).c_str());
    host::StartedProcess started = host::startProcess({command.program, arguments, -1});
    if (started.pid < 0) {
        std::fprintf(stderr, "modem-bridge: cannot start %s: %s\n",
                     host::visibleText(command.program).c_str(), startFailure(started.failure));
        // The call is idle here, since any earlier one was cleared above.
        return false;
    }
    call.pid = started.pid;
    call.dialling = true;
    return true;
}

// True once per call, because it clears the record, `dialling` included; a caller that needs that
// flag reads it beforehand, as checkCall does. With no call running, exitStatus is left alone.
bool callEnded(Call& call, int& exitStatus) {
    if (!callRunning(call) || !host::processEnded(call.pid, exitStatus)) return false;
    reportEnd(exitStatus);
    call = Call{};
    return true;
}

// Blocks its caller, the service loop included, for up to endGrace while it looks every 10 ms, and
// then until a killed process is gone.
void endCall(Call& call) {
    if (!callRunning(call)) return;
    host::requestEnd(call.pid);
    int status = 0;
    auto deadline = Clock::now() + endGrace;
    while (!host::processEnded(call.pid, status)) {
        if (Clock::now() >= deadline) {
            host::forceEnd(call.pid);
            status = host::waitForProcess(call.pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reportEnd(status);
    call = Call{};
}

}  // namespace modembridge
