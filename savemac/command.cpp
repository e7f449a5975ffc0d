// command.cpp: mapping COMSPEC to a host program and starting it through host/process.
#include "savemac/command.h"

#include <cstdlib>

#include "console/entryvalues.h"
#include "console/foreground.h"
#include "console/program.h"
#include "host/process.h"
#include "host/signals.h"

namespace savemac {
namespace {

// Only what follows the last separator counts: "C:\DOS\command.com" and "C:command.com" both give
// COMMAND.COM, while "C:\COMMAND.COM\sh" gives SH and is taken as a host path.
bool namesTheDosInterpreter(std::string_view comspec) {
    std::size_t separator = comspec.find_last_of("\\/:");
    std::string_view name = separator == std::string_view::npos ? comspec
                                                                 : comspec.substr(separator + 1);
    return console::upperCase(name) == "COMMAND.COM";
}

}  // namespace

std::string interpreterPath(const char* comspec) {
    // The null test must stay first, since the two after it read the string.
    if (comspec == nullptr || *comspec == '\0' || namesTheDosInterpreter(comspec)) {
        return host::findCompanion("dos-command");
    }
    return comspec;
}

void endOnSignal() {
    console::checkTerminate();
    if (host::takeBreakRequest()) console::endProgram();
}

void runCommand(std::string_view commandLine, console::CallSite site) {
    console::StatementScope statement(site);
    // A line of 124 characters passes and one of 125 fails, before any interpreter is looked for.
    if (commandLine.size() > longestCommandLine) console::fail(console::err::illegalFunctionCall);
    std::string interpreter = interpreterPath(std::getenv("COMSPEC"));
    if (interpreter.empty())
        console::failOnHost(console::err::illegalFunctionCall,
                            {"start", "dos-command", 0,
                             "not found beside savemac or on PATH; COMSPEC may name an "
                             "interpreter"});
    // A signal that has already arrived ends the program here, before the interpreter is started.
    endOnSignal();
    host::ProcessOutcome outcome =
        console::runInForeground(interpreter, {"/C", std::string(commandLine)});
    // Comes before the outcome is examined, so a signal during the run ends the program instead of
    // being reported as a failed start.
    endOnSignal();
    switch (outcome.result) {
        case host::StartResult::finished: return;
        case host::StartResult::noMemory: console::fail(console::err::outOfMemory);
        case host::StartResult::notFound:
        case host::StartResult::notProgram:
            console::failOnHost(console::err::illegalFunctionCall,
                                {"start", interpreter, outcome.systemError, {}});
    }
}

}  // namespace savemac
