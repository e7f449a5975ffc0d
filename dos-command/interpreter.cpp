// interpreter.cpp: parsing a command line, opening its redirection, and running the one
// command in it. Host programs are started directly through host/process; doskey lines go
// through macros/request. Every message shows its control bytes escaped.
#include "dos-command/interpreter.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "console/channels.h"
#include "console/errors.h"
#include "macros/request.h"
#include "host/diskfile.h"
#include "host/fdio.h"
#include "host/files.h"
#include "host/process.h"
#include "host/text.h"
#include "host/wholefiles.h"

namespace doscommand {
namespace {

// Runs one command line at a time against a Session. runLine splits off the redirection, opens the
// output file and hands the rest to runCommand, which chooses a built-in, a batch file or a host
// program; a batch file feeds each of its lines back to runLine with the same Session, so echo
// state, nesting depth and waiting doskey changes are shared between levels. Those changes are
// written by settleChanges before a listing or a host program runs, and by endSession. Failures
// are told on standard error and become status 1.
constexpr int failedStatus = 1;
constexpr int deepestBatchNesting = 16;

using host::endsWithIgnoringCase;
using host::sameIgnoringCase;
using host::trimmed;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void complain(const std::string& what) {
    // The line end is added after the escaping, or it would be escaped as well.
    std::string line = host::visibleText(what) + "\n";
    std::fputs(line.c_str(), stderr);
}

void writeText(int fd, const std::string& text) { host::writeAll(fd, text); }

// The host file that a DOS name stands for, as the programs map their own names; "" after
// a complaint when the name is refused.
std::string hostPathOfDosName(std::string_view name) {
    try {
        console::CompletedName completed = console::completeFileName(name);
        // Output and batch names must each stand for one file, so a pattern is refused.
        if (completed.hasWildcard) {
            complain("Bad file name: " + std::string(name));
            return {};
        }
        return console::hostPathOf(completed);
    } catch (const console::RunTimeError& error) {
        complain(std::string(console::errorText(error.errorNumber)) + ": " + std::string(name));
        return {};
    }
}

// The DOS devices a line may send its output to: NUL takes it away, CON is the console,
// here standard output. Either may end with a colon, in any case, and since a device is in
// every directory of every drive, a drive and directories before it change nothing.
enum class OutputDevice { none, nul, con };

OutputDevice outputDeviceOf(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    std::size_t lastSeparator = name.find_last_of("\\/");
    if (lastSeparator != std::string_view::npos) name.remove_prefix(lastSeparator + 1);
    if (name.ends_with(':')) name.remove_suffix(1);
    if (sameIgnoringCase(name, "NUL")) return OutputDevice::nul;
    if (sameIgnoringCase(name, "CON")) return OutputDevice::con;
    return OutputDevice::none;
}

int openOutput(const ParsedLine& parsed) {
    OutputDevice device = outputDeviceOf(parsed.outputName);
    if (device == OutputDevice::con) return host::standardOutput;
    std::string path = device == OutputDevice::nul ? std::string("/dev/null")
                                                   : hostPathOfDosName(parsed.outputName);
    if (path.empty()) return -1;
    host::OpenedFile opened = host::openRedirection(path, parsed.append);
    if (opened.fd < 0)
        complain("Cannot write " + parsed.outputName + ": " + std::strerror(opened.error));
    return opened.fd;
}

std::vector<std::string> splitAtBlanks(std::string_view text) {
    std::vector<std::string> words;
    while (true) {
        // The loop relies on this leaving no blank in front: otherwise end would stay 0 and text
        // would never shrink. Runs of blanks therefore make no empty words, and quotes have no
        // special meaning.
        text = trimmed(text);
        if (text.empty()) return words;
        std::size_t end = 0;
        while (end < text.size() && !isBlank(text[end])) ++end;
        words.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

int startProgram(const std::string& path, std::vector<std::string> args, int outputFd) {
    host::ProcessOutcome outcome = host::startAndWait({path, std::move(args), outputFd});
    if (outcome.result == host::StartResult::finished) return outcome.exitStatus;
    complain("Cannot run " + path);
    return failedStatus;
}

int runEcho(Session& session, std::string_view text, int outputFd) {
    // The switch words only set the state and write nothing; a bare "echo" reports it.
    if (sameIgnoringCase(text, "off") || sameIgnoringCase(text, "on")) {
        session.echoOn = sameIgnoringCase(text, "on");
    } else if (text.empty()) {
        writeText(outputFd, session.echoOn ? "ECHO is on\r\n" : "ECHO is off\r\n");
    } else {
        writeText(outputFd, std::string(text) + "\r\n");
    }
    return 0;
}

int runBatch(Session& session, const std::string& name, int outputFd) {
    if (session.batchDepth >= deepestBatchNesting) {
        complain("Batch files nested too deep: " + name);
        return failedStatus;
    }
    std::string path = hostPathOfDosName(name);
    if (path.empty()) return failedStatus;
    host::ReadFile batch = host::readWholeFile(path);
    if (!batch.bytes) {
        complain("Batch file missing: " + name);
        return failedStatus;
    }
    const std::string& bytes = *batch.bytes;
    ++session.batchDepth;
    int status = 0;
    for (const std::string& raw : batchLines(bytes)) {
        std::string_view line = trimmed(raw);
        bool quiet = !line.empty() && line.front() == '@';
        if (quiet) line = trimmed(line.substr(1));
        if (line.empty()) continue;
        if (session.echoOn && !quiet) writeText(outputFd, std::string(line) + "\r\n");
        status = runLine(session, line, outputFd);
    }
    --session.batchDepth;
    return status;
}

// Puts the pending doskey changes into the store in one update.
int settleChanges(Session& session) {
    if (session.pendingChanges.empty()) return 0;
    macros::ChangeList changes = std::move(session.pendingChanges);
    session.pendingChanges.clear();
    std::optional<std::string> path = macros::placedStore();
    if (!path) return failedStatus;
    try {
        macros::applyChanges(*path, changes);
        return 0;
    } catch (const std::exception& error) {
        macros::complain(error.what());
        return failedStatus;
    }
}

// A change waits in the session; a listing sees every change made before it.
int runDoskey(Session& session, std::string_view argument, int outputFd) {
    macros::Request request = macros::parseRequest(argument);
    if (request.kind == macros::Request::Kind::change) {
        if (!macros::placedStore()) return failedStatus;
        session.pendingChanges.push_back(std::move(request.change));
        return 0;
    }
    if (request.kind == macros::Request::Kind::list) settleChanges(session);
    return macros::runRequest(request, outputFd);
}

// Runs a command whose output is already settled.
int runCommand(Session& session, std::string_view command, int outputFd) {
    std::size_t end = 0;
    while (end < command.size() && !isBlank(command[end])) ++end;
    std::string name(command.substr(0, end));
    std::string_view tail = trimmed(command.substr(end));
    // Built-ins are matched on the bare name and come first, so "echo" never reaches PATH while
    // "/bin/echo" starts the host program.
    if (sameIgnoringCase(name, "echo")) return runEcho(session, tail, outputFd);
    if (sameIgnoringCase(name, "doskey")) return runDoskey(session, tail, outputFd);
    if (endsWithIgnoringCase(name, ".BAT")) return runBatch(session, name, outputFd);
    // A name with a slash is used as a path as it stands; only a plain name is searched for.
    std::string program = name.find('/') != std::string::npos ? name : host::findOnPath(name);
    if (program.empty()) {
        complain("Bad command or file name");
        return failedStatus;
    }
    // A host program may look at the store, so it finds every change made before it.
    settleChanges(session);
    return startProgram(program, splitAtBlanks(tail), outputFd);
}

}  // namespace

std::vector<std::string> batchLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string_view data(bytes);
    // Without a byte 26, find gives npos and substr keeps everything.
    data = data.substr(0, data.find('\x1a'));
    while (!data.empty()) {
        std::size_t end = data.find('\n');
        std::string_view line = data.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        // A last line without LF uses up the rest, and a final LF adds no empty line: "A\r\nB" and
        // "A\r\nB\r\n" both give A and B.
        data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    }
    return lines;
}

ParsedLine parseLine(std::string_view line) {
    ParsedLine parsed;
    std::size_t i = 0;
    while (i < line.size()) {
        // Redirection may stand anywhere: "echo a >X.TXT b" leaves the command "echo a  b" and the
        // name X.TXT. A later ">" replaces both the name and append, so an earlier file is not
        // even opened.
        if (line[i] != '>') {
            parsed.command += line[i++];
            continue;
        }
        parsed.append = i + 1 < line.size() && line[i + 1] == '>';
        i += parsed.append ? 2 : 1;
        while (i < line.size() && isBlank(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]) && line[i] != '>') ++i;
        parsed.outputName = std::string(line.substr(start, i - start));
    }
    parsed.command = std::string(trimmed(parsed.command));
    return parsed;
}

int runLine(Session& session, std::string_view line, int outputFd) {
    ParsedLine parsed = parseLine(line);
    int fd = outputFd;
    if (!parsed.outputName.empty()) {
        fd = openOutput(parsed);
        if (fd < 0) return failedStatus;
    }
    int status = parsed.command.empty() ? 0 : runCommand(session, parsed.command, fd);
    if (fd != outputFd && fd != host::standardOutput) host::closeDiskFile(fd);
    return status;
}

int endSession(Session& session, int status) {
    return settleChanges(session) != 0 ? failedStatus : status;
}

}  // namespace doscommand
