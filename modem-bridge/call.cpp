// call.cpp: argument templates and the COMMAND's process. Messages about calls go to
// standard error with every value in visible form.
#include "modem-bridge/call.h"

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "host/process.h"
#include "host/text.h"

namespace modembridge {
namespace {

using Clock = std::chrono::steady_clock;

// How long an ended call may take to go before it is killed.
constexpr auto endGrace = std::chrono::seconds(2);

struct Placeholder {
    std::string_view name;
    std::string_view allowed;  // the only characters its value may carry
};

constexpr Placeholder numberPlaceholder{"{number}", "0123456789*#ABCD"};
constexpr Placeholder dialPlaceholder{"{dial}", "0123456789*#ABCDabcd,WwTtPp -()."};
// Characters that a dial string ignores and that would make an argument an option when it
// starts with them: dropped there.
constexpr std::string_view ignoredAtDialStart = " -.";

std::string onlyAllowed(std::string_view text, std::string_view allowed) {
    std::string kept;
    for (char c : text)
        if (allowed.find(c) != std::string_view::npos) kept += c;
    return kept;
}

std::string filledIn(std::string_view argument, const std::string& number,
                     const std::string& dial) {
    std::string out;
    std::size_t pos = 0;
    while (pos < argument.size()) {
        std::string_view rest = argument.substr(pos);
        if (rest.starts_with(numberPlaceholder.name)) {
            out += number;
            pos += numberPlaceholder.name.size();
        } else if (rest.starts_with(dialPlaceholder.name)) {
            out += dial;
            pos += dialPlaceholder.name.size();
        } else {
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
    std::string number = onlyAllowed(request.number, numberPlaceholder.allowed);
    std::string dial = onlyAllowed(request.dial, dialPlaceholder.allowed);
    dial.erase(0, dial.find_first_not_of(ignoredAtDialStart));
    std::vector<std::string> arguments;
    for (const std::string& argument : command.arguments)
        arguments.push_back(filledIn(argument, number, dial));
    return arguments;
}

bool callRunning(const Call& call) { return call.pid > 0; }

bool startCall(Call& call, const DialCommand& command, const DialRequest& request) {
    int status = 0;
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
        return false;
    }
    call.pid = started.pid;
    call.dialling = true;
    return true;
}

bool callEnded(Call& call, int& exitStatus) {
    if (!callRunning(call) || !host::processEnded(call.pid, exitStatus)) return false;
    reportEnd(exitStatus);
    call = Call{};
    return true;
}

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
