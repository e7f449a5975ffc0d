// foreground.cpp: the stream flushed and the keyboard suspended around host/process's wait.
#include "console/foreground.h"

#include <utility>

#include "host/console.h"
#include "host/keyboard.h"

namespace console {

host::ProcessOutcome runInForeground(const std::string& program, std::vector<std::string> args) {
    host::flushStream();
    host::suspendKeyboard();
    host::ProcessOutcome outcome = host::startAndWait({program, std::move(args), -1, true});
    host::resumeKeyboard();
    return outcome;
}

}  // namespace console
