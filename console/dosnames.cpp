// dosnames.cpp: completing DOS file names. A name is split into its drive and levels, each
// level checked and shaped to 8.3 and upper-cased; the levels are then placed under the
// host directory they are relative to. Only the part of a name that the program passes is
// validated and counted; the host part (the current directory) is used as it is.
#include "console/dosnames.h"

#include <algorithm>
#include <optional>

#include "console/errors.h"
#include "console/entryvalues.h"
#include "host/files.h"

namespace console {
namespace {

constexpr std::size_t longestName = 129;

bool refusedInName(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) return true;
    return std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A level as it is stored: a "." put in before a ninth character that no "." precedes;
// a second "." is refused.
std::string shapedLevel(std::string_view level) {
    std::string shaped;
    bool dotSeen = false;
    std::size_t nameLength = 0;
    for (char c : level) {
        if (c == '.') {
            if (dotSeen) fail(err::badFileName);
            dotSeen = true;
        } else if (!dotSeen && nameLength++ == 8) {
            shaped += '.';
            dotSeen = true;
        }
        shaped += c;
    }
    return shaped;
}

// climbs, when given, counts the ".." levels that go above the first level: into the
// directory that the name is relative to. Without it they are above the root.
void addLevel(std::vector<std::string>& levels, const std::string& level, std::size_t* climbs) {
    if (level.empty()) fail(err::badFileName);  // two separators in a row, or one at the end
    if (level == ".") return;
    if (level == "..") {
        if (!levels.empty()) levels.pop_back();
        else if (climbs != nullptr) ++*climbs;
        else fail(err::badFileName);  // above the root
        return;
    }
    if (level.find_first_not_of('.') == std::string::npos) fail(err::badFileName);  // "..." and longer
    levels.push_back(shapedLevel(level));
}

// The levels of the part of a name after its drive, in capitals.
std::vector<std::string> levelsOf(std::string_view rest, bool& hasWildcard, std::size_t* climbs) {
    std::vector<std::string> levels;
    std::string level;
    std::size_t start = !rest.empty() && isSeparator(rest[0]) ? 1 : 0;
    if (start == 1 && rest.size() == 1) return levels;  // the root itself
    for (std::size_t i = start; i < rest.size(); ++i) {
        char c = rest[i];
        if (isSeparator(c)) {
            addLevel(levels, level, climbs);
            level.clear();
            continue;
        }
        if (refusedInName(c)) fail(err::badFileName);
        if (c == '*' || c == '?') hasWildcard = true;
        level += upperLetter(c);
    }
    addLevel(levels, level, climbs);
    return levels;
}

std::string joinedLevels(const std::vector<std::string>& levels) {
    std::string joined;
    for (const std::string& level : levels) {
        if (!joined.empty()) joined += '\\';
        joined += level;
    }
    return joined;
}

std::string currentDirectory() {
    int error = 0;
    std::string directory = host::currentDirectory(&error);
    if (directory.empty())
        failOnHost(err::deviceUnavailable,
                   {"use", "the current directory", error,
                    "it was removed or is out of reach: change to another directory"});
    return directory;
}

// The part of a host directory below drive C's directory ("" for that directory itself),
// when it lies there; the drive's directory may be named through a symbolic link.
std::optional<std::string> belowDriveC(const std::string& directory) {
    std::string drive = host::driveDirectory('C');
    std::string resolved = host::realPath(drive);
    for (std::string root : {drive, resolved}) {
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        if (root.empty()) continue;
        if (root == "/") return directory == "/" ? std::string() : directory;
        if (directory.compare(0, root.size(), root) == 0 &&
            (directory.size() == root.size() || directory[root.size()] == '/'))
            return directory.substr(root.size());
    }
    return std::nullopt;
}

// The current directory as the DOS part of a full name: below drive C's directory when it
// lies there, else the host path itself, with "\" between levels either way.
std::string dosFormOfDirectory(const std::string& directory) {
    std::string below = belowDriveC(directory).value_or(directory);
    std::replace(below.begin(), below.end(), '/', '\\');
    if (below.empty() || below[0] != '\\') below.insert(0, "\\");
    return below;
}

// Takes ".." levels above the current directory off its host path. They may climb to drive
// C's root and no further; from a current directory outside the drive they climb nowhere.
void climbOutOf(std::string& directory, std::size_t climbs) {
    if (climbs == 0) return;
    std::optional<std::string> below = belowDriveC(directory);
    if (!below || static_cast<std::size_t>(std::count(below->begin(), below->end(), '/')) < climbs)
        fail(err::badFileName);
    for (std::size_t i = 0; i < climbs; ++i) {
        directory.erase(directory.find_last_of('/'));
        if (directory.empty()) directory = "/";
    }
}

}  // namespace

CompletedName completeFileName(std::string_view name, CallSite site) {
    StatementScope scope(site);
    CompletedName completed;
    std::string_view rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        completed.drive = upperLetter(name[0]);
        if (completed.drive < 'A' || completed.drive > 'Z') fail(err::badFileName);
        rest.remove_prefix(2);
    }
    if (rest.empty()) fail(err::badFileName);
    bool fromCurrentDirectory = !isSeparator(rest[0]) && completed.drive == 'C';
    std::size_t climbs = 0;
    completed.levels =
        levelsOf(rest, completed.hasWildcard, fromCurrentDirectory ? &climbs : nullptr);
    std::string dosPart = std::string(1, completed.drive) + ":\\" + joinedLevels(completed.levels);
    if (dosPart.size() > longestName) fail(err::badFileName);
    if (fromCurrentDirectory) {
        // Drive C's current directory is the process's, used as it is.
        completed.hostBase = currentDirectory();
        climbOutOf(completed.hostBase, climbs);
        std::string directory = dosFormOfDirectory(completed.hostBase);
        completed.fullName = "C:" + directory + (directory == "\\" ? "" : "\\") +
                             joinedLevels(completed.levels);
    } else {
        completed.hostBase = host::driveDirectory(completed.drive);
        if (completed.hostBase.empty()) fail(err::deviceUnavailable);
        completed.fullName = dosPart;
    }
    return completed;
}

std::string hostPathOf(const CompletedName& name) { return host::hostPathOf(name.hostBase, name.levels); }

}  // namespace console
