// main.cpp: the doskey stand-in. "doskey NAME=TEXT" defines or replaces a macro, "NAME="
// deletes it, "/macros" lists the store on standard output (NAME=TEXT and CR LF a line),
// "/reinstall" empties the store. The arguments are joined with one blank, so a definition
// passed whole as one argument keeps its spacing. Names compare ignoring ASCII case. A single
// --help or --version is answered without looking at the store.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

#include "console/about.h"
#include "doskey/store.h"
#include "host/text.h"

namespace {

constexpr std::string_view usage = R"(Usage: doskey NAME=TEXT     define the macro NAME, or replace it
       doskey NAME=         delete the macro NAME
       doskey /macros       list the macros, one NAME=TEXT line each, CR LF
       doskey /reinstall    delete every macro
       doskey --help | --version

The stand-in for the resident macro program of DOS that savemac saves the
macros of. The arguments are joined with one blank, so a definition may be
given as one quoted argument or as words. Names compare ignoring case; a
definition keeps the order in which it was first made.

Environment:
  DOSKEY_MACROS   the store file, one NAME=TEXT line a macro (default
                  ${XDG_STATE_HOME:-$HOME/.local/state}/doskey/macros)

The exit status is 0, or 1 when a definition or option is refused or the
store cannot be read or written. See doskey(1).
)";

using host::sameIgnoringCase;
using host::trimmed;

// A name or text that would break the store's one-line-a-macro form is refused.
bool fitsOneLine(std::string_view text) {
    return text.find_first_of("\r\n\x1a") == std::string_view::npos;
}

void writeOut(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (put <= 0) throw std::runtime_error("cannot write the listing");
        done += static_cast<std::size_t>(put);
    }
}

void listMacros(const std::string& path) { writeOut(doskey::storeBytes(doskey::readStore(path))); }

void defineMacro(const std::string& path, std::string_view name, std::string_view text) {
    doskey::changeStore(path, [&](doskey::MacroList& macros) {
        for (auto it = macros.begin(); it != macros.end(); ++it) {
            if (!sameIgnoringCase(it->name, name)) continue;
            if (text.empty()) {
                macros.erase(it);
            } else {
                *it = {std::string(name), std::string(text)};
            }
            return;
        }
        if (!text.empty()) macros.push_back({std::string(name), std::string(text)});
    });
}

int run(const std::string& argument) {
    std::string path = doskey::storePath();
    std::string_view request = trimmed(argument);
    if (request.empty()) return 0;
    if (request.front() == '/') {
        if (sameIgnoringCase(request, "/macros")) {
            listMacros(path);
            return 0;
        }
        if (sameIgnoringCase(request, "/reinstall")) {
            doskey::changeStore(path, [](doskey::MacroList& macros) { macros.clear(); });
            return 0;
        }
        std::fprintf(stderr, "doskey: unknown option %s\n", std::string(request).c_str());
        return 1;
    }
    std::size_t equals = request.find('=');
    std::string_view name = equals == std::string_view::npos ? request
                                                              : trimmed(request.substr(0, equals));
    if (equals == std::string_view::npos || name.empty() ||
        name.find_first_of(" \t") != std::string_view::npos || !fitsOneLine(request)) {
        std::fprintf(stderr, "doskey: invalid macro definition\n");
        return 1;
    }
    defineMacro(path, name, request.substr(equals + 1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (console::answeredHelpOrVersion(argc, argv, "doskey", usage)) return 0;
    std::string argument;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) argument += ' ';
        argument += argv[i];
    }
    try {
        return run(argument);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "doskey: %s\n", error.what());
        return 1;
    }
}
