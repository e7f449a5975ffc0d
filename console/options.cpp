// options.cpp: reading a command line by its table, and the help text made from the table.
#include "console/options.h"

#include <algorithm>
#include <cstdio>

#include "console/about.h"

namespace console {
namespace {

// Counted in characters from the start of the line. A label of up to 22 characters shares the line
// with its help, which leaves at least two blanks between them.
constexpr std::size_t helpColumn = 24;  // where the help of an option starts

// The result points into the form's own table and is valid only as long as that table. With
// duplicate names the first entry wins; null means there is no such option.
const OptionForm* findLong(const CommandForm& form, std::string_view name) {
    for (const OptionForm& option : form.options)
        if (option.name == name) return &option;
    return nullptr;
}

const OptionForm* findShort(const CommandForm& form, char name) {
    // A shortName of 0 marks an option without a short form, so it is ruled out before the
    // comparison and can match nothing.
    for (const OptionForm& option : form.options)
        if (option.shortName != 0 && option.shortName == name) return &option;
    return nullptr;
}

// Callers rely on this not returning: takeOption uses the option pointer right after refusing a
// null one.
[[noreturn]] void refuse(const CommandForm& form, const std::string& why) {
    throw UsageError(std::string(form.command), std::string(form.command) + ": " + why);
}

// An option's value: after "=", or the next argument.
std::string valueFor(const CommandForm& form, std::string_view shownAs,
                     std::span<const std::string> args, std::size_t& at, std::string_view attached,
                     bool hasAttached) {
    // A flag of its own is needed because an attached value may be empty: "--name=" gives the
    // empty text and does not take the next argument.
    if (hasAttached) return std::string(attached);
    if (at + 1 >= args.size())
        refuse(form, "option " + std::string(shownAs) + " needs a value");
    // This moves the caller's index, so the loop in parseCommand goes on behind the value. The
    // next argument is taken as it is, even if it begins with a dash.
    return args[++at];
}

// Expects an argument of at least two characters that starts with a dash; parseCommand checks this
// before the call.
void takeOption(const CommandForm& form, ParsedCommand& parsed, std::span<const std::string> args,
                std::size_t& at) {
    const std::string& argument = args[at];
    bool isLong = argument.rfind("--", 0) == 0;
    std::string_view body = std::string_view(argument).substr(isLong ? 2 : 1);
    std::string_view name = body, attached;
    bool hasAttached = false;
    // Only the first "=" of a long option divides it, so "--set=a=b" has the name "set" and the
    // value "a=b". Short options are not divided, and "-x=1" is refused as unknown.
    if (std::size_t equals = body.find('='); isLong && equals != std::string_view::npos) {
        name = body.substr(0, equals);
        attached = body.substr(equals + 1);
        hasAttached = true;
    }
    // Help and version are tested before the table, so an entry there with the name "help" or
    // "version" or the short name 'h' is never reached. Reading goes on afterwards, and a later
    // bad option is still refused.
    if ((isLong && name == "help") || argument == "-h") {
        parsed.helpAsked = true;
        return;
    }
    if (isLong && name == "version") {
        parsed.versionAsked = true;
        return;
    }
    // A short option must be exactly one character behind the dash; "-ab" finds nothing and is
    // refused.
    const OptionForm* option = isLong ? findLong(form, name) : body.size() == 1 ? findShort(form, body[0]) : nullptr;
    if (option == nullptr) refuse(form, "unknown option '" + argument + "'");
    std::string shownAs = isLong ? "--" + std::string(name) : argument;
    if (option->valueName.empty()) {
        if (hasAttached) refuse(form, "option " + shownAs + " takes no value");
        // The empty text only records that the flag was given; has() is the way to ask for it.
        parsed.given[std::string(option->name)] = "";
        return;
    }
    std::string value = valueFor(form, shownAs, args, at, attached, hasAttached);
    if (!option->choices.empty() &&
        std::find(option->choices.begin(), option->choices.end(), value) == option->choices.end()) {
        std::string allowed;
        for (std::string_view choice : option->choices) allowed += (allowed.empty() ? "" : " or ") + std::string(choice);
        refuse(form, "unknown " + std::string(option->valueName) + " '" + value + "' for " + shownAs + " (" + allowed + ")");
    }
    // Stored under the long name whichever form was typed, so callers look in one place. A
    // repeated option replaces its earlier value.
    parsed.given[std::string(option->name)] = value;
}

std::string optionLabel(const OptionForm& option) {
    std::string label = "  ";
    // Four blanks stand in for "-n, ", so the long names line up with or without a short form.
    label += option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
    label += "--" + std::string(option.name);
    if (!option.valueName.empty()) label += " " + std::string(option.valueName);
    return label;
}

std::string optionLine(const std::string& label, std::string_view help) {
    std::string line = label;
    // "  -n, --dry-run" has 15 characters and gets 9 blanks. A label of 23 or more puts its help
    // on the next line, at the same column.
    if (line.size() + 2 > helpColumn) line += "\n" + std::string(helpColumn, ' ');
    else line += std::string(helpColumn - line.size(), ' ');
    return line + std::string(help) + "\n";
}

}  // namespace

std::string ParsedCommand::valueOf(std::string_view name, std::string_view fallback) const {
    auto found = given.find(name);
    // The fallback is for an option that was not given at all; one given with an empty value
    // returns the empty text.
    return found == given.end() ? std::string(fallback) : found->second;
}

ParsedCommand parseCommand(const CommandForm& form, std::span<const std::string> args) {
    ParsedCommand parsed;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& argument = args[at];
        // Only the first "--" is dropped; a later one is an operand like everything else behind
        // it. A single "-" fails the length test below and becomes an operand too.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            takeOption(form, parsed, args, at);
        } else {
            parsed.operands.push_back(argument);
            // For a form with this rule the first operand acts like "--": in "run -n" the "-n" is
            // kept as an operand for the inner command line.
            optionsEnded = optionsEnded || form.optionsBeforeOperandsOnly;
        }
    }
    // Must come before the operand counts, or asking for help without the required operands would
    // be refused.
    if (parsed.helpAsked || parsed.versionAsked) return parsed;
    if (parsed.operands.size() < form.leastOperands) refuse(form, "missing " + std::string(form.operandName));
    // The operand at index mostOperands is the first one too many, and it exists because the size
    // is greater.
    if (parsed.operands.size() > form.mostOperands)
        refuse(form, "unexpected operand '" + parsed.operands[form.mostOperands] + "'");
    return parsed;
}

std::string helpText(const CommandForm& form) {
    std::string text = "Usage: " + std::string(form.command);
    if (!form.synopsis.empty()) text += " " + std::string(form.synopsis);
    text += "\n\n" + std::string(form.about);
    // The test for empty text must come first, since back() needs at least one character.
    if (!form.about.empty() && form.about.back() != '\n') text += "\n";
    text += "\nOptions:\n";
    for (const OptionForm& option : form.options) text += optionLine(optionLabel(option), option.help);
    text += optionLine("  -h, --help", "show this help");
    text += optionLine("      --version", "show the version");
    return text;
}

bool answeredHelpOrVersion(const CommandForm& form, const ParsedCommand& parsed) {
    std::string answer;
    // Help wins when both were asked for. The caller should end on true, as the operand counts
    // were not checked.
    if (parsed.helpAsked) answer = helpText(form);
    else if (parsed.versionAsked) answer = std::string(form.command) + " " + std::string(projectVersion()) + "\n";
    else return false;
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    return true;
}

// Writes the message and returns the status without ending the program; the text already begins
// with the command's name, put there by refuse.
int reportUsageError(const UsageError& error) {
    std::string message = std::string(error.what()) + "\nTry '" + error.command + " --help'.\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return usageErrorStatus;
}

}  // namespace console
