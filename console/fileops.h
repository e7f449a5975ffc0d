// fileops.h: deleting and renaming disk files by DOS name. Names are validated and completed
// as openChannel completes them, and looked up on the host the same way.
#pragma once

#include <string_view>

#include "console/errors.h"

namespace console {

// Deletes every ordinary file that matches name ("?" and "*" allowed in its last level), in
// directory order. Raises 64 (bad name), 53 (no match, or a refusal other than access),
// 55 (a match is open on a channel; files deleted before it stay deleted), 75 (access).
void deleteFile(std::string_view name, CallSite site = CallSite::current());

// Gives an existing file a new name, never replacing a file. Raises 64 (bad name or a
// wildcard), 55 (either is open on a channel), 53 (old file missing), 76 (directory
// missing), 58 (access refused, or the new name exists), 74 (different drives), 5 (other).
void renameFile(std::string_view oldName, std::string_view newName,
                CallSite site = CallSite::current());

}  // namespace console
