// main.cpp: the doskey stand-in. "doskey NAME=TEXT" defines or replaces a macro, "NAME="
// deletes it, "/macros" lists the store on standard output (NAME=TEXT and CR LF a line),
// "/reinstall" empties the store. The arguments are joined with one blank, so a definition
// passed whole as one argument keeps its spacing. Names compare ignoring ASCII case.
#include <string>
#include <unistd.h>

#include "doskey/request.h"

int main(int argc, char** argv) {
    std::string argument;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) argument += ' ';
        argument += argv[i];
    }
    return doskey::runRequest(doskey::parseRequest(argument), STDOUT_FILENO);
}
