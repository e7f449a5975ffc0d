// main.cpp: the start of callbook-contacts: the table of subcommands, each with its options,
// and the one place where an error of the library that no action expects becomes a message
// and exit status 1. Run by its second name, callbook-convert, it has import and export
// only, as that program always had.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "callbook-contacts/convert.h"
#include "callbook-contacts/records.h"
#include "callbook-contacts/sync.h"
#include "console/about.h"
#include "console/channels.h"
#include "console/options.h"
#include "contacts/contactsfile.h"
#include "host/stdstreams.h"

namespace {

using Arguments = std::vector<std::string>;

// Shared by the option tables of import, remove and sync. The long name is also the key their
// actions look up with parsed.has("dry-run"), so a change here has to be made there too.
constexpr console::OptionForm dryRunOption{"dry-run", 'n', "", "show what would change; change nothing"};

constexpr console::OptionForm importOptions[] = {
    dryRunOption, {"all", 'a', "", "add fax and pager numbers too"},
    {"charset", 0, "NAME", "the files' character set when not UTF-8 (WINDOWS-1252)"}};
// runExport compares the value with "csv" only and takes everything else as vCard, so a format
// added to this array needs a branch there as well.
constexpr std::string_view exportFormats[] = {"vcard", "csv"};
constexpr console::OptionForm exportOptions[] = {{"format", 'f', "FORMAT", "vcard (the default) or csv", exportFormats}};
constexpr console::OptionForm removeOptions[] = {dryRunOption};
constexpr console::OptionForm syncOptions[] = {
    dryRunOption, {"force-delete", 0, "", "remove on one side even when the other became empty"}};

using Action = int (*)(const console::ParsedCommand&);

struct Subcommand {
    std::string_view name;
    std::string_view synopsis;
    std::string_view about;
    // A view of one of the option arrays above, not a copy, so the array has to live as long as
    // the table does. An empty {} stands for a subcommand without options of its own.
    std::span<const console::OptionForm> options;
    std::size_t leastOperands;
    std::size_t mostOperands;
    std::string_view operandName;
    Action action;
    bool inConvert;  // also a subcommand of callbook-convert
};

// The largest std::size_t, used as mostOperands: no count of operands can exceed it, so it works
// as "no upper limit" without a special case.
constexpr std::size_t any = static_cast<std::size_t>(-1);

// The braces fill the import options by position, not by name, so the order of the four values
// matters. The charset is the empty string when the option is not given.
int runImport(const console::ParsedCommand& parsed) {
    return callbookcontacts::importContacts(
        {parsed.has("dry-run"), parsed.operands, parsed.has("all"), parsed.valueOf("charset", "")});
}

int runExport(const console::ParsedCommand& parsed) {
    // The fallback "vcard" is what makes vCard the default that the option's help text promises.
    bool csv = parsed.valueOf("format", "vcard") == "csv";
    return callbookcontacts::exportContacts(csv ? callbookcontacts::ExportFormat::csv : callbookcontacts::ExportFormat::vcard);
}

int runList(const console::ParsedCommand& parsed) { return callbookcontacts::listContacts(parsed.operands); }

int runRemove(const console::ParsedCommand& parsed) {
    return callbookcontacts::removeContacts({parsed.has("dry-run"), parsed.operands});
}

int runEdit(const console::ParsedCommand&) { return callbookcontacts::editContacts(); }

// Reads operands[0] without a check of its own. It relies on the sync row of the table, where
// least and most operands are both 1; allowing 0 there would make this read past an empty list.
int runSync(const console::ParsedCommand& parsed) {
    return callbookcontacts::syncContacts({parsed.operands[0], parsed.has("dry-run"), parsed.has("force-delete")});
}

// The order of the rows is the order in which the general help lists the commands. Each row fills
// Subcommand by position, and its last value decides whether callbook-convert knows the command
// too.
constexpr Subcommand subcommands[] = {
    {"import", "[--dry-run] [--all] [--charset NAME] FILE...",
     "Reads vCard (2.1, 3.0, 4.0) or CSV files with a header row (\"-\" is standard\n"
     "input; UTF-8, or UTF-16 with a byte order mark) and appends one record to\n"
     "CONTACTS.TXT per contact and telephone number. Records already in the file are\n"
     "not added again; fax and pager numbers are left out unless --all is given.\n",
     importOptions, 1, any, "FILE", runImport, true},
    {"export", "[--format vcard|csv]",
     "Writes the contacts of CONTACTS.TXT to standard output as vCard 4.0, each card\n"
     "with a UID made from its record, or as CSV with a header row, in UTF-8.\n",
     exportOptions, 0, 0, "", runExport, true},
    {"list", "[NAME...]",
     "Writes the records of CONTACTS.TXT to standard output, one a line, in UTF-8:\n"
     "all of them, or those whose last or first name is a NAME (case ignored).\n",
     {}, 0, any, "", runList, false},
    {"edit", "",
     "Opens CONTACTS.TXT in $VISUAL, $EDITOR, editor or vi, one contact a line, and\n"
     "writes back what was changed once every line can be stored.\n",
     {}, 0, 0, "", runEdit, false},
    {"remove", "[--dry-run] NAME...",
     "Removes every record whose last or first name is a NAME (case ignored), and\n"
     "writes the removed records to standard output. Asks first on a terminal.\n",
     removeOptions, 1, any, "NAME", runRemove, false},
    {"sync", "[--dry-run] [--force-delete] DIR",
     "Keeps CONTACTS.TXT and DIR, a folder of one .vcf file per contact (as\n"
     "vdirsyncer and khard keep them), in step both ways: additions, changes and\n"
     "removals since the last sync reach the other side.\n",
     syncOptions, 1, 1, "DIR", runSync, false},
};

struct Program {
    std::string name;
    bool convertOnly = false;
};

// Builds the text of the general help from the subcommand table, so a new row shows up here
// without further work. Only the introduction differs by hand between the two program names.
std::string programListing(const Program& program) {
    // Under its old name the program has only the old program's two commands.
    std::string text = "Usage: " + program.name + " COMMAND [OPTION]... [ARGUMENT]...\n\n";
    text += program.convertOnly
                ? "Brings contacts into CONTACTS.TXT in the current directory from vCard and CSV\n"
                  "files, and takes them out again.\n\n"
                : "Brings contacts into CONTACTS.TXT in the current directory, takes them out,\n"
                  "corrects them and keeps them in step with a folder of vCard files.\n\n";
    text += "Commands:\n";
    // Names are padded to a column of 10: "import" gets 4 blanks, "list" gets 6. A name may have
    // at most 10 characters, because the subtraction is unsigned and would wrap round to a huge
    // count.
    for (const Subcommand& sub : subcommands)
        if (!program.convertOnly || sub.inConvert)
            text += "  " + std::string(sub.name) + std::string(10 - sub.name.size(), ' ') + std::string(sub.synopsis) + "\n";
    text += "\n'" + program.name + " COMMAND --help' tells more of each command.\n"
            "  -h, --help    show this help\n"
            "      --version show the version\n";
    return text;
}

// The name has to match exactly, case included; there are no abbreviations. A command that
// callbook-convert does not have gives nullptr just as a misspelt one does, so both end in the
// same message. The pointer leads into the constant table and stays valid for the whole run.
const Subcommand* findSubcommand(const Program& program, std::string_view name) {
    for (const Subcommand& sub : subcommands)
        if (sub.name == name && (!program.convertOnly || sub.inConvert)) return &sub;
    return nullptr;
}

// Joins a table row with the arguments after the command's name: the row's limits and options go
// to the parser, and the row's action gets the parsed result. The action's return value becomes
// the exit status.
int runSubcommand(const Program& program, const Subcommand& sub, const Arguments& rest) {
    std::string command = program.name + " " + std::string(sub.name);
    console::CommandForm form{command,           sub.synopsis,     sub.about,      sub.options,
                              sub.leastOperands, sub.mostOperands, sub.operandName};
    console::ParsedCommand parsed = console::parseCommand(form, rest);
    // Has to come before the action, so that asking for help on remove, for example, ends with
    // status 0 and touches no record.
    if (console::answeredHelpOrVersion(form, parsed)) return 0;
    return sub.action(parsed);
}

// Handles what comes before a subcommand: no argument at all, or a request for help or the version
// as the very first one. Mistakes in the command line are thrown as UsageError and reported in
// main, so nothing is printed for them here.
int run(const Program& program, const Arguments& arguments) {
    if (arguments.empty()) throw console::UsageError(program.name, program.name + ": no command given");
    const std::string& first = arguments[0];
    if (first == "--help" || first == "-h" || first == "--version") {
        // Here help and version stand alone: "--help list" is a usage error, while "list --help"
        // goes on to runSubcommand.
        if (arguments.size() > 1) throw console::UsageError(program.name, program.name + ": unexpected '" + arguments[1] + "'");
        std::string answer = first == "--version" ? program.name + " " + std::string(console::projectVersion()) + "\n"
                                                  : programListing(program);
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        return 0;
    }
    const Subcommand* sub = findSubcommand(program, first);
    if (sub == nullptr)
        throw console::UsageError(program.name, program.name + ": unknown command '" + callbookcontacts::visible(first) + "'");
    return runSubcommand(program, *sub, Arguments(arguments.begin() + 1, arguments.end()));
}

// Only the part after the last slash counts: in "/usr/bin/callbook-convert" the slash is at 8, so
// 9 characters are dropped. A null or empty name, or a renamed program, gets the full set of
// commands.
Program programOf(const char* argv0) {
    std::string_view called = argv0 != nullptr ? argv0 : "";
    if (std::size_t slash = called.rfind('/'); slash != std::string_view::npos) called.remove_prefix(slash + 1);
    if (called == "callbook-convert") return {"callbook-convert", true};
    return {"callbook-contacts", false};
}

}  // namespace

int main(int argc, char** argv) {
    // Stays ahead of everything else in main. On a POSIX system a newly opened file gets the
    // lowest free descriptor, so with standard output closed a data file could become descriptor 1
    // and receive the printed text.
    host::openClosedStandardStreams();
    Program program = programOf(argc > 0 ? argv[0] : nullptr);
    // The name and the reporter are set before the try block, so that every message say writes
    // from there on carries the name the program was called by.
    callbookcontacts::setProgramName(program.name);
    contacts::setTornLineReporter([](std::string_view message) { callbookcontacts::say(message); });
    try {
        // With argc 0 there is no program name to skip, and argv + 1 would lie beyond the end of
        // the range. The list is then empty, which run reports as a missing command.
        return run(program, Arguments(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const console::UsageError& error) {
        return console::reportUsageError(error);
    } catch (const console::RunTimeError& error) {
        // The channels are closed before the message is put together and written. The message
        // names the contacts file and its directory, then the error's text and number.
        console::closeAllChannels();
        callbookcontacts::say(callbookcontacts::contactsFilePlace() + ": " + callbookcontacts::errorMeaning(error));
        return 1;
    } catch (const std::exception& error) {
        // The last resort for exceptions that are neither of the two kinds above. These are not
        // tied to the contacts file, so the message has only what() after "stopped: ".
        console::closeAllChannels();
        callbookcontacts::say(std::string("stopped: ") + error.what());
        return 1;
    }
}
