// main.cpp: "dos-command /C LINE" runs one command line and exits with its status. The
// words after /C are joined with one blank, so a line passed as one argument is kept whole.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "dos-command/interpreter.h"

int main(int argc, char** argv) {
    std::string option = argc > 1 ? argv[1] : "";
    if (option != "/C" && option != "/c") {
        std::fprintf(stderr, "usage: dos-command /C LINE\n");
        return 2;
    }
    std::string line;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) line += ' ';
        line += argv[i];
    }
    doscommand::Session session;
    int status = doscommand::runLine(session, line, STDOUT_FILENO);
    return doscommand::endSession(session, status);
}
