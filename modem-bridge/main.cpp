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

constexpr std::string_view usage =
    "usage: modem-bridge [--link PATH] [--] COMMAND [ARG...]\n"
    "\n"
    "Plays a Hayes modem on a pseudo-terminal and hands every number dialled on it to\n"
    "COMMAND. PATH becomes a symbolic link to the modem (default:\n"
    "$XDG_RUNTIME_DIR/modem-bridge.tty, else ${XDG_STATE_HOME:-$HOME/.local/state}/\n"
    "modem-bridge.tty); run callbook with DOS_COM1=PATH.\n"
    "\n"
    "In the arguments, {number} stands for the digits dialled (pauses dropped) and {dial}\n"
    "for the dial string as received. COMMAND runs without a shell. Its exit status 0\n"
    "makes the modem answer NO CARRIER (the telephone was reached), any other NO DIALTONE.\n"
    "The bridge runs until SIGTERM or SIGINT and removes the link.\n"
    "\n"
    "  --link PATH   where to put the link\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Example: modem-bridge -- xdg-open tel:{number}\n";

struct Options {
    std::string linkPath;
    bool linkGiven = false;
    modembridge::DialCommand command;
};

[[noreturn]] void usageError(const std::string& text) {
    std::fprintf(stderr, "modem-bridge: %s\n(see modem-bridge --help)\n", text.c_str());
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "--link") {
            if (i + 1 >= argc) usageError("--link needs a PATH");
            options.linkPath = argv[++i];
            options.linkGiven = true;
        } else if (argument.starts_with("--link=")) {
            options.linkPath = std::string(argument.substr(7));
            options.linkGiven = true;
        } else if (argument.starts_with("-") && argument.size() > 1) {
            usageError("unknown option " + host::visibleText(argument));
        } else {
            break;
        }
    }
    if (i >= argc) usageError("no COMMAND to run for a dial");
    options.command.program = argv[i];
    for (++i; i < argc; ++i) options.command.arguments.emplace_back(argv[i]);
    if (options.linkGiven && options.linkPath.empty()) usageError("--link needs a PATH");
    return options;
}

// The program as it will be started: a name without '/' is looked up on PATH now.
std::string programPath(const std::string& program) {
    std::string path = program.find('/') == std::string::npos ? host::findOnPath(program) : program;
    if (path.empty())
        throw std::runtime_error("no program " + host::visibleText(program) + " on PATH");
    if (!host::isExecutableFile(path))
        throw std::runtime_error(host::visibleText(path) + " is not an executable file");
    return path;
}

int serve(Options& options) {
    options.command.program = programPath(options.command.program);
    if (!options.linkGiven) {
        options.linkPath = modembridge::defaultLinkPath();
        if (options.linkPath.empty())
            throw std::runtime_error("no place for the link: XDG_RUNTIME_DIR, XDG_STATE_HOME "
                                     "and HOME are unset or not absolute; give --link PATH");
    }
    host::installSignalHandlers();
    host::PseudoTerminal terminal = host::openPseudoTerminal();
    if (terminal.error != 0)
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") +
                                 std::strerror(terminal.error));
    modembridge::Link link;
    try {
        link = modembridge::makeLink(options.linkPath, terminal.slavePath, !options.linkGiven);
    } catch (...) {
        host::closePseudoTerminal(terminal);
        throw;
    }
    std::fprintf(stderr, "modem-bridge: a modem answers on %s (%s); set DOS_COM1=%s\n",
                 host::visibleText(link.path).c_str(), terminal.slavePath.c_str(),
                 host::visibleText(link.path).c_str());
    modembridge::ModemState modem = modembridge::freshModem();
    modem.version = std::string(console::projectVersion());
    bool served = modembridge::serveModem(terminal, modem, options.command);
    modembridge::removeLink(link);
    host::closePseudoTerminal(terminal);
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    host::openClosedStandardStreams();
    if (console::answeredHelpOrVersion(argc, argv, "modem-bridge", usage)) return 0;
    Options options = parseOptions(argc, argv);
    try {
        return serve(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "modem-bridge: %s\n", error.what());
        return 1;
    }
}
