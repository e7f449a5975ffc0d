// bridge.h: the modem's service loop. It reads what clients write to the pseudo-terminal,
// hands it to the Hayes interpreter, writes the echo and answers back and runs COMMAND for
// each dial, until SIGTERM, SIGINT or SIGHUP. Answers that no client reads are thrown away
// when the next client opens the line, and the loop never answers while the line echoes
// (a client that left it in cooked mode), so the line discipline cannot feed its answers
// back to it.
#pragma once

#include "host/pty.h"
#include "modem-bridge/call.h"
#include "modem-bridge/hayes.h"

namespace modembridge {

// Serves until a terminating signal (true) or a failure of the pseudo-terminal (false);
// ends a call that still runs on the way out.
bool serveModem(const host::PseudoTerminal& terminal, ModemState& modem,
                const DialCommand& command);

}  // namespace modembridge
