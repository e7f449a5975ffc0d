// interpreter.h: the dos-command stand-in runs command lines as the DOS command interpreter
// would for "/C": ">" and ">>" send standard output to a DOS file name, "doskey" and "echo"
// are built in, a name ending in ".BAT" runs that batch file a line at a time, and any other
// name is a host program found on PATH, its arguments split at blanks. No shell is involved.
// The doskey lines run on the macro store directly: their changes gather in the session and
// go to the store in one update before anything else could look at it (a listing, a host
// program, the end of the session), so a batch file of many definitions costs one pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "macros/store.h"

namespace doscommand {

struct Session {
    bool echoOn = true;  // batch lines are shown before they run
    int batchDepth = 0;  // batch files running inside each other
    macros::ChangeList pendingChanges;  // doskey changes not yet in the store
};

// A command line without its redirection, and where standard output goes.
struct ParsedLine {
    std::string command;  // trimmed, redirection removed
    std::string outputName;  // DOS name after ">" or ">>"; empty: standard output as it is
    bool append = false;
};

ParsedLine parseLine(std::string_view line);

// The lines of a batch file: LF ends a line, a CR before it is dropped, a byte 26 ends the
// data.
std::vector<std::string> batchLines(const std::string& bytes);

// Runs one command line with standard output on outputFd; returns its exit status.
int runLine(Session& session, std::string_view line, int outputFd);

// Puts the pending doskey changes into the store; the session's exit status afterwards: 1
// when that fails, else status.
int endSession(Session& session, int status);

}  // namespace doscommand
