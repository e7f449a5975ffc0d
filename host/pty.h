// pty.h: a pseudo-terminal that a program serves from its master side while clients open
// the slave like a serial port. The server keeps a slave descriptor of its own, so that a
// client's close never hangs the master up, and watches the slave's device node to learn
// when clients open and close it. Nothing here raises: failures come back as errno values.
#pragma once

#include <string>

namespace host {

struct PseudoTerminal {
    int master = -1;        // non-blocking, close-on-exec
    int slave = -1;         // the server's own slave descriptor, close-on-exec
    std::string slavePath;  // /dev/pts/N
    int error = 0;          // errno of the step that failed; 0 when both sides are open
};

// Opens a new pair and puts the slave in raw mode (rawLine).
PseudoTerminal openPseudoTerminal();
void closePseudoTerminal(PseudoTerminal& terminal);

// Puts the line back into raw mode: 8 bits, no echo, no line editing, no translation, no
// signals, no flow control. A client that restores what it found then leaves it raw too.
void rawLine(int fd);

// Whether the line discipline echoes what the master writes back to the master, which
// turns a server that answers its input into an endless loop.
bool lineEchoes(int fd);

// Throws away what the slave has received and no client has read: answers meant for a
// client that has gone.
void discardSlaveInput(const PseudoTerminal& terminal);

// Throws away both ways what is under way: the above, and what the master has not read yet.
void discardPending(const PseudoTerminal& terminal);

// A descriptor that becomes readable when a client opens or closes the slave (inotify on
// its device node), or -1 when the system cannot watch it.
int watchClients(const PseudoTerminal& terminal);

// Whether some client opened or closed the slave; like events that follow each other are
// merged by the system, so there is no count.
struct ClientEvents {
    bool opened = false;
    bool closed = false;
};

// Takes the events that have arrived on a watchClients descriptor, without waiting.
ClientEvents takeClientEvents(int watchFd);

}  // namespace host
