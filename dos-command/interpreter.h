// interpreter.h: the dos-command stand-in runs command lines as the DOS command interpreter
// would for "/C": ">" and ">>" send standard output to a DOS file name, "doskey" is the
// bundled stand-in, a name ending in ".BAT" runs that batch file a line at a time, "echo"
// is built in, and any other name is a host program found on PATH, its arguments split at
// blanks. No shell is involved.
#pragma once

#include <string>
#include <string_view>

namespace doscommand {

struct Session {
    bool echoOn = true;  // batch lines are shown before they run
    int batchDepth = 0;  // batch files running inside each other
};

// A command line without its redirection, and where standard output goes.
struct ParsedLine {
    std::string command;  // trimmed, redirection removed
    std::string outputName;  // DOS name after ">" or ">>"; empty: standard output as it is
    bool append = false;
};

ParsedLine parseLine(std::string_view line);

// Runs one command line with standard output on outputFd; returns its exit status.
int runLine(Session& session, std::string_view line, int outputFd);

}  // namespace doscommand
