// main.cpp: "modem-bridge [--link PATH] [--] COMMAND [ARG...]" plays a Hayes modem on a
// new pseudo-terminal, links PATH to it, says on standard error what to set, and runs
// COMMAND for every dial until SIGTERM, SIGINT or SIGHUP; then it removes the link. Exit
// status 0 after a signal, 1 when the modem cannot be set up, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/about.h"
#include "console/options.h"
#include "host/process.h"
#include "host/pty.h"
#include "host/signals.h"
#include "host/stdstreams.h"
#include "host/text.h"
#include "modem-bridge/bridge.h"
#include "modem-bridge/call.h"
#include "modem-bridge/hayes.h"
#include "modem-bridge/link.h"

namespace {

constexpr std::string_view about =
    "Plays a Hayes modem on a pseudo-terminal and hands every number dialled on it to\n"
    "COMMAND. PATH becomes a symbolic link to the modem (default:\n"
    "$XDG_RUNTIME_DIR/modem-bridge.tty, else ${XDG_STATE_HOME:-$HOME/.local/state}/\n"
    "modem-bridge.tty); run callbook with DOS_COM1=PATH.\n"
    "\n"
    "In the arguments, {number} stands for the digits dialled (pauses dropped),\n"
    "{e164} for them in international form (+1 and CALLBOOK_AREA_CODE, 206 unless\n"
    "set, before seven digits) and {dial} for the dial string as received. COMMAND\n"
    "runs without a shell. Its exit status 0 makes the modem answer NO CARRIER (the\n"
    "telephone was reached), any other NO DIALTONE. The bridge runs until SIGTERM or\n"
    "SIGINT and removes the link.\n"
    "\n"
    "Example: modem-bridge -- xdg-open tel:{number}\n";

constexpr console::OptionForm optionForms[] = {{"link", 0, "PATH", "where to put the link"}};

constexpr console::CommandForm commandLine{
    "modem-bridge", "[--link PATH] [--] COMMAND [ARG...]", about, optionForms, 1,
    static_cast<std::size_t>(-1), "COMMAND to run for a dial", true};

// What the command line asked for. linkGiven outlives the parsing because serve needs it twice: to
// choose the default path, and to decide whether directories may be created.
struct Options {
    std::string linkPath;
    bool linkGiven = false;
    modembridge::DialCommand command;
};

Options optionsOf(const console::ParsedCommand& parsed) {
    Options options;
    options.linkGiven = parsed.has("link");
    options.linkPath = parsed.valueOf("link", "");
    // valueOf gives "" both for an absent option and for an empty PATH; has tells them apart, so
    // only the empty one is an error.
    if (options.linkGiven && options.linkPath.empty())
        throw console::UsageError("modem-bridge", "modem-bridge: option --link needs a PATH");
    // Needs at least one operand, so parseCommand must have refused a line without COMMAND. With
    // "xdg-open tel:{number}" the program is xdg-open and the one argument is tel:{number}, its
    // placeholder still unreplaced.
    options.command.program = parsed.operands[0];
    options.command.arguments.assign(parsed.operands.begin() + 1, parsed.operands.end());
    return options;
}

// The program as it will be started: a name without '/' is looked up on PATH now.
std::string programPath(const std::string& program) {
    std::string path = program.find('/') == std::string::npos ? host::findOnPath(program) : program;
    if (path.empty())
        throw std::runtime_error("no program " + host::visibleText(program) + " on PATH");
    // Checked for a path found and a path given alike, so a wrong COMMAND stops the bridge at its
    // start and not at the first dial.
    if (!host::isExecutableFile(path))
        throw std::runtime_error(host::visibleText(path) + " is not an executable file");
    return path;
}

int serve(Options& options) {
    // Program and link path are settled before anything is opened, so a failure in either leaves
    // nothing to undo.
    options.command.program = programPath(options.command.program);
    if (!options.linkGiven) {
        options.linkPath = modembridge::defaultLinkPath();
        if (options.linkPath.empty())
            throw std::runtime_error("no place for the link: XDG_RUNTIME_DIR, XDG_STATE_HOME "
                                     "and HOME are unset or not absolute; give --link PATH");
    }
    // Installed before the link exists: a signal with its default action would end the process at
    // once and leave the link behind.
    host::installSignalHandlers();
    host::PseudoTerminal terminal = host::openPseudoTerminal();
    if (terminal.error != 0)
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") +
                                 std::strerror(terminal.error));
    modembridge::Link link;
    try {
        // Only the default path may have its directories created; the directory of a PATH given
        // with --link must already be there.
        link = modembridge::makeLink(options.linkPath, terminal.slavePath, !options.linkGiven);
    } catch (...) {
        // The terminal is closed by explicit calls, so this way out needs its own before the
        // exception goes on to main.
        host::closePseudoTerminal(terminal);
        throw;
    }
    std::fprintf(stderr, "modem-bridge: a modem answers on %s (%s); set DOS_COM1=%s\n",
                 host::visibleText(link.path).c_str(), terminal.slavePath.c_str(),
                 host::visibleText(link.path).c_str());
    modembridge::ModemState modem = modembridge::freshModem();
    modem.version = std::string(console::projectVersion());
    bool served = modembridge::serveModem(terminal, modem, options.command);
    // The link goes first, while its target still exists, so clients are not led to a terminal
    // already closed, whose number the system could give to another program.
    modembridge::removeLink(link);
    host::closePseudoTerminal(terminal);
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before anything is opened: a new descriptor takes the lowest free number, so with
    // standard error closed the terminal could become descriptor 2 and receive the messages.
    host::openClosedStandardStreams();
    Options options;
    try {
        // With argc 0 there is no program name to skip, and adding 1 would start the range past
        // its end.
        std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        console::ParsedCommand parsed = console::parseCommand(commandLine, arguments);
        if (console::answeredHelpOrVersion(commandLine, parsed)) return 0;
        options = optionsOf(parsed);
    } catch (const console::UsageError& error) {
        return console::reportUsageError(error);
    }
    // Kept apart from the block above so that a mistake in the command line and a failed setup end
    // with different statuses.
    try {
        return serve(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "modem-bridge: %s\n", error.what());
        return 1;
    }
}
