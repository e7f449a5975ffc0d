// options_test.cpp: command lines read by their table: every way to give an option and its
// value, where options may stand, and what each wrong command line is told.
#include "console/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the option parser and the help text through what a user would see. Each command line goes
// to parseCommand with a form and a table of options, and read flattens the result or the refusal
// into one string, so that a row of the table needs a single comparison. The second test lays out
// a form with a long option through helpText and measures the lines it gives.
constexpr std::string_view formats[] = {"vcard", "csv"};
constexpr console::OptionForm options[] = {
    {"dry-run", 'n', "", "change nothing"}, {"format", 'f', "FORMAT", "vcard or csv", formats}, {"link", 0, "PATH", "x"}};

// "operands|option=value,..." for a command line, or "! the message" for a refused one.
std::string read(const console::CommandForm& form, std::vector<std::string> args) {
    // A UsageError is caught and returned as text, so a refused command line is compared like an
    // accepted one.
    try {
        console::ParsedCommand parsed = console::parseCommand(form, args);
        std::string shown;
        for (const std::string& operand : parsed.operands) shown += operand + " ";
        shown += "|";
        // A flag has an empty value, so --dry-run shows as "dry-run=,".
        for (const auto& [name, value] : parsed.given) shown += name + "=" + value + ",";
        if (parsed.helpAsked) shown += "help";
        if (parsed.versionAsked) shown += "version";
        return shown;
    } catch (const console::UsageError& error) {
        return std::string("! ") + error.what();
    }
}

TEST(Options, EveryFormOfAnOptionAndWhereItStands) {
    console::CommandForm anywhere{"prog sub", "", "", options, 0, 2, "FILE"};
    // In this form options end at the first operand, and the largest size_t in effect sets no
    // upper limit, so "-n" after "cmd" counts as an operand.
    console::CommandForm first = anywhere;
    first.optionsBeforeOperandsOnly = true;
    first.leastOperands = 1;
    first.mostOperands = static_cast<std::size_t>(-1);
    struct Case {
        const console::CommandForm* form;
        std::vector<std::string> args;
        std::string read;
    };
    // Asking for help does not stop the reading: a wrong option after it is still refused. Short
    // options cannot be joined, and an empty argument is a value, unlike an absent one.
    const Case cases[] = {
        {&anywhere, {"a", "--dry-run", "b"}, "a b |dry-run=,"},
        {&anywhere, {"-n", "--format", "csv"}, "|dry-run=,format=csv,"},
        {&anywhere, {"--format=vcard", "-f", "csv"}, "|format=csv,"},  // the last one counts
        {&anywhere, {"--", "-n", "-"}, "-n - |"},
        {&anywhere, {"a", "-h"}, "a |help"},
        {&anywhere, {"--help", "--bogus"}, "! prog sub: unknown option '--bogus'"},
        {&anywhere, {"--version"}, "|version"},
        {&anywhere, {"--format"}, "! prog sub: option --format needs a value"},
        {&anywhere, {"-f"}, "! prog sub: option -f needs a value"},
        {&anywhere, {"--format=ldif"}, "! prog sub: unknown FORMAT 'ldif' for --format (vcard or csv)"},
        {&anywhere, {"--dry-run=yes"}, "! prog sub: option --dry-run takes no value"},
        {&anywhere, {"-nf"}, "! prog sub: unknown option '-nf'"},
        {&anywhere, {"a", "b", "c"}, "! prog sub: unexpected operand 'c'"},
        {&anywhere, {"--link", ""}, "|link=,"},
        {&first, {"--link", "p", "cmd", "-n", "--format", "x"}, "cmd -n --format x |link=p,"},
        {&first, {"-n"}, "! prog sub: missing FILE"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(*c.form, c.args), c.read) << testing::PrintToString(c.args);
}

TEST(Options, HelpTextFitsEightyColumns) {
    constexpr console::OptionForm longOne[] = {{"a-rather-long-option-name", 'x', "SOME-VALUE", "its help"}};
    console::CommandForm form{"prog sub", "[--a-rather-long-option-name SOME-VALUE] FILE...", "What it does.\n", longOne};
    std::string text = console::helpText(form);
    EXPECT_TRUE(text.starts_with("Usage: prog sub [--a-rather-long-option-name SOME-VALUE] FILE...\n\nWhat it does.\n"));
    EXPECT_NE(text.find("  -h, --help            show this help\n"), std::string::npos) << text;
    std::size_t start = 0;
    while (start < text.size()) {
        // The length leaves out the line end, so a line of 80 characters before its '\n' still
        // passes.
        std::size_t end = text.find('\n', start);
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        start = end + 1;
    }
}

}  // namespace
