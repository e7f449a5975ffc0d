// main.cpp: the start of callbook-convert: the command line, and the one place where an
// error of the library that no action expects becomes a message and exit status 1.
#include <exception>
#include <cstdio>
#include <string>
#include <string_view>

#include "callbook-contacts/convert.h"
#include "callbook-contacts/records.h"
#include "console/about.h"
#include "console/channels.h"
#include "host/text.h"

namespace {

constexpr std::string_view program = "callbook-convert";

constexpr std::string_view usage =
    "Usage: callbook-convert import [--dry-run] FILE...\n"
    "       callbook-convert export [--format vcard|csv]\n"
    "\n"
    "Brings contacts into CONTACTS.TXT in the current directory, or takes them out.\n"
    "\n"
    "  import FILE...   read vCard (2.1, 3.0, 4.0) or CSV files with a header row (\"-\" is\n"
    "                   standard input) and append one record per contact and telephone\n"
    "                   number; records already in the file are not added again\n"
    "  --dry-run        show the records that would be added; change nothing\n"
    "  export           write the contacts to standard output as vCard 4.0 (the default)\n"
    "  --format csv     or as CSV with a header row, in UTF-8\n"
    "  --help           show this help\n"
    "  --version        show the version\n";

constexpr int usageError = 2;

int refuseUsage(const std::string& why) {
    callbookcontacts::say(why);
    std::fputs("Try 'callbook-convert --help'.\n", stderr);
    return usageError;
}

int runImport(int argc, char** argv) {
    callbookcontacts::ImportOptions options;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (!optionsEnded && argument == "--") optionsEnded = true;
        else if (!optionsEnded && argument == "--dry-run") options.dryRun = true;
        else if (!optionsEnded && argument.size() > 1 && argument[0] == '-')
            return refuseUsage("import: unknown option " + host::visibleText(argument));
        else options.files.push_back(argument);
    }
    if (options.files.empty()) return refuseUsage("import: no file given");
    return callbookcontacts::importContacts(options);
}

int runExport(int argc, char** argv) {
    callbookcontacts::ExportFormat format = callbookcontacts::ExportFormat::vcard;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        std::string value;
        if (argument == "--format" && i + 1 < argc) value = argv[++i];
        else if (argument.rfind("--format=", 0) == 0) value = argument.substr(9);
        else return refuseUsage("export: unknown argument " + host::visibleText(argument));
        if (value == "vcard") format = callbookcontacts::ExportFormat::vcard;
        else if (value == "csv") format = callbookcontacts::ExportFormat::csv;
        else return refuseUsage("export: unknown format " + host::visibleText(value) + " (vcard or csv)");
    }
    return callbookcontacts::exportContacts(format);
}

int run(int argc, char** argv) {
    if (argc < 2) return refuseUsage("no action given (import or export)");
    std::string_view action = argv[1];
    if (action == "import") return runImport(argc, argv);
    if (action == "export") return runExport(argc, argv);
    return refuseUsage("unknown action " + host::visibleText(action));
}

}  // namespace

int main(int argc, char** argv) {
    if (console::answeredHelpOrVersion(argc, argv, program, usage)) return 0;
    try {
        return run(argc, argv);
    } catch (const console::RunTimeError& error) {
        console::closeAllChannels();
        callbookcontacts::say(callbookcontacts::contactsFilePlace() + ": " + callbookcontacts::errorMeaning(error));
        return 1;
    } catch (const std::exception& error) {
        console::closeAllChannels();
        callbookcontacts::say(std::string("stopped: ") + error.what());
        return 1;
    }
}
