// options.h: the command line of the companion programs and their subcommands, from a table
// of options: "--name", "--name=VALUE", "--name VALUE", "-x" (short forms may not be
// bundled), "--" ending the options, "-" an operand; options anywhere, or only before the
// first operand for a command that runs another command line. Every command answers --help and -h
// with its help text and --version with the version, on standard output. A fault of the
// command line is a UsageError, which the program's top level turns into one line on
// standard error, "Try 'PROG --help'." and exit status 2.
#pragma once

#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace console {

struct OptionForm {
    std::string_view name;       // without the dashes: "dry-run"
    char shortName = 0;          // 'n' for -n, or 0
    std::string_view valueName;  // "FORMAT" for an option that takes a value, else empty
    std::string_view help;       // one short line
    std::span<const std::string_view> choices = {};  // the values allowed; empty: any
};

struct CommandForm {
    std::string_view command;   // "callbook-contacts import"
    std::string_view synopsis;  // "[--dry-run] FILE..."
    std::string_view about;     // what the command does, lines of at most 78 columns
    std::span<const OptionForm> options;
    std::size_t leastOperands = 0;
    std::size_t mostOperands = static_cast<std::size_t>(-1);
    std::string_view operandName = "operand";  // for "missing FILE"
    // Options only before the first operand: what follows is a command line of its own.
    bool optionsBeforeOperandsOnly = false;
};

struct ParsedCommand {
    bool helpAsked = false;
    bool versionAsked = false;
    std::map<std::string, std::string, std::less<>> given;  // option name to value ("" for a flag)
    std::vector<std::string> operands;

    bool has(std::string_view name) const { return given.find(name) != given.end(); }
    std::string valueOf(std::string_view name, std::string_view fallback) const;
};

struct UsageError : std::runtime_error {
    std::string command;  // whose help to point to
    UsageError(std::string commandName, const std::string& why)
        : std::runtime_error(why), command(std::move(commandName)) {}
};

// Reads args (argv after the command's own words) by form.
ParsedCommand parseCommand(const CommandForm& form, std::span<const std::string> args);

// The help text: the usage line, the about text and a line for each option, plus --help
// and --version.
std::string helpText(const CommandForm& form);

// For --help and --version: writes the answer to standard output; true when one was asked.
bool answeredHelpOrVersion(const CommandForm& form, const ParsedCommand& parsed);

// The message of a usage error on standard error: "COMMAND: why" and "Try 'COMMAND --help'.";
// the status to end with, 2.
int reportUsageError(const UsageError& error);

constexpr int usageErrorStatus = 2;

}  // namespace console
