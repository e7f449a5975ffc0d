// options.cpp: reading a command line by its table, and the help text made from the table.
#include "console/options.h"

#include <algorithm>
#include <cstdio>

#include "console/about.h"

namespace console {
namespace {

constexpr std::size_t helpColumn = 24;  // where the help of an option starts

const OptionSpec* findLong(const CommandSpec& spec, std::string_view name) {
    for (const OptionSpec& option : spec.options)
        if (option.name == name) return &option;
    return nullptr;
}

const OptionSpec* findShort(const CommandSpec& spec, char name) {
    for (const OptionSpec& option : spec.options)
        if (option.shortName != 0 && option.shortName == name) return &option;
    return nullptr;
}

[[noreturn]] void refuse(const CommandSpec& spec, const std::string& why) {
    throw UsageError(std::string(spec.command), std::string(spec.command) + ": " + why);
}

// An option's value: after "=", or the next argument.
std::string valueFor(const CommandSpec& spec, std::string_view shownAs,
                     std::span<const std::string> args, std::size_t& at, std::string_view attached,
                     bool hasAttached) {
    if (hasAttached) return std::string(attached);
    if (at + 1 >= args.size())
        refuse(spec, "option " + std::string(shownAs) + " needs a value");
    return args[++at];
}

void takeOption(const CommandSpec& spec, ParsedCommand& parsed, std::span<const std::string> args,
                std::size_t& at) {
    const std::string& argument = args[at];
    bool isLong = argument.rfind("--", 0) == 0;
    std::string_view body = std::string_view(argument).substr(isLong ? 2 : 1);
    std::string_view name = body, attached;
    bool hasAttached = false;
    if (std::size_t equals = body.find('='); isLong && equals != std::string_view::npos) {
        name = body.substr(0, equals);
        attached = body.substr(equals + 1);
        hasAttached = true;
    }
    if ((isLong && name == "help") || argument == "-h") {
        parsed.helpAsked = true;
        return;
    }
    if (isLong && name == "version") {
        parsed.versionAsked = true;
        return;
    }
    const OptionSpec* option = isLong ? findLong(spec, name) : body.size() == 1 ? findShort(spec, body[0]) : nullptr;
    if (option == nullptr) refuse(spec, "unknown option '" + argument + "'");
    std::string shownAs = isLong ? "--" + std::string(name) : argument;
    if (option->valueName.empty()) {
        if (hasAttached) refuse(spec, "option " + shownAs + " takes no value");
        parsed.given[std::string(option->name)] = "";
        return;
    }
    std::string value = valueFor(spec, shownAs, args, at, attached, hasAttached);
    if (!option->choices.empty() &&
        std::find(option->choices.begin(), option->choices.end(), value) == option->choices.end()) {
        std::string allowed;
        for (std::string_view choice : option->choices) allowed += (allowed.empty() ? "" : " or ") + std::string(choice);
        refuse(spec, "unknown " + std::string(option->valueName) + " '" + value + "' for " + shownAs + " (" + allowed + ")");
    }
    parsed.given[std::string(option->name)] = value;
}

std::string optionLabel(const OptionSpec& option) {
    std::string label = "  ";
    label += option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
    label += "--" + std::string(option.name);
    if (!option.valueName.empty()) label += " " + std::string(option.valueName);
    return label;
}

std::string optionLine(const std::string& label, std::string_view help) {
    std::string line = label;
    if (line.size() + 2 > helpColumn) line += "\n" + std::string(helpColumn, ' ');
    else line += std::string(helpColumn - line.size(), ' ');
    return line + std::string(help) + "\n";
}

}  // namespace

std::string ParsedCommand::valueOf(std::string_view name, std::string_view fallback) const {
    auto found = given.find(name);
    return found == given.end() ? std::string(fallback) : found->second;
}

ParsedCommand parseCommand(const CommandSpec& spec, std::span<const std::string> args) {
    ParsedCommand parsed;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& argument = args[at];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            takeOption(spec, parsed, args, at);
        } else {
            parsed.operands.push_back(argument);
            optionsEnded = optionsEnded || spec.optionsBeforeOperandsOnly;
        }
    }
    if (parsed.helpAsked || parsed.versionAsked) return parsed;
    if (parsed.operands.size() < spec.leastOperands) refuse(spec, "missing " + std::string(spec.operandName));
    if (parsed.operands.size() > spec.mostOperands)
        refuse(spec, "unexpected operand '" + parsed.operands[spec.mostOperands] + "'");
    return parsed;
}

std::string helpText(const CommandSpec& spec) {
    std::string text = "Usage: " + std::string(spec.command);
    if (!spec.synopsis.empty()) text += " " + std::string(spec.synopsis);
    text += "\n\n" + std::string(spec.about);
    if (!spec.about.empty() && spec.about.back() != '\n') text += "\n";
    text += "\nOptions:\n";
    for (const OptionSpec& option : spec.options) text += optionLine(optionLabel(option), option.help);
    text += optionLine("  -h, --help", "show this help");
    text += optionLine("      --version", "show the version");
    return text;
}

bool answeredHelpOrVersion(const CommandSpec& spec, const ParsedCommand& parsed) {
    std::string answer;
    if (parsed.helpAsked) answer = helpText(spec);
    else if (parsed.versionAsked) answer = std::string(spec.command) + " " + std::string(projectVersion()) + "\n";
    else return false;
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    return true;
}

int reportUsageError(const UsageError& error) {
    std::string message = std::string(error.what()) + "\nTry '" + error.command + " --help'.\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return usageErrorStatus;
}

}  // namespace console
