// dosnames.h: DOS file names. completeFileName checks and completes a name by the rules of
// the current drive and directory; hostPathOf finds where it lies on the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"

namespace console {

struct CompletedName {
    std::string fullName;  // drive, directory and name, in capitals, e.g. "C:\DIR\FILE.TXT"
    char drive = 'C';
    // The host directory that levels are relative to: the drive's host directory for a name
    // from the root, the process's current directory for a name without a leading "\" on
    // drive C. The host part is never validated, upper-cased or counted.
    std::string hostBase;
    std::vector<std::string> levels;  // the completed levels below hostBase, in capitals
    bool hasWildcard = false;
};

// Completes a DOS file name by the rules of the current drive and directory; raises 64 for
// a malformed name and 68 for a drive that cannot report its directory.
CompletedName completeFileName(std::string_view name, CallSite site = CallSite::current());

// The host path of a completed name, each level found on the host ignoring case.
std::string hostPathOf(const CompletedName& name);

}  // namespace console
