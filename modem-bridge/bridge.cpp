// bridge.cpp: one poll over the master, the signal pipe and the watch of the slave's
// clients. While a call runs the poll wakes every tickMilliseconds to see whether it ended;
// otherwise it sleeps until something arrives.
#include "modem-bridge/bridge.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/fdio.h"
#include "host/signals.h"

namespace modembridge {
namespace {

constexpr int tickMilliseconds = 50;

struct Service {
    const host::PseudoTerminal& terminal;
    ModemState& modem;
    const DialCommand& command;
    int watchFd = -1;
    Call call;
};

bool stopRequested() {
    bool stop = host::terminateRequested();
    if (host::takeBreakRequest()) stop = true;
    return stop;
}

// Answers go out as far as the line takes them now; a modem whose client reads nothing
// loses the rest, as a serial line without flow control does.
void sendToClient(const Service& service, const std::string& text) {
    host::writeWhatFits(service.terminal.master, text);
}

void answerDial(Service& service, DialEnd end) {
    sendToClient(service, endDial(service.modem, end));
}

// Echo and answers of the bytes of one read go out together, in one write; only a dial
// sends what came before it first, since starting the call can take a moment.
void takeBytes(Service& service, std::string_view bytes) {
    std::string out;
    for (char byte : bytes) {
        ModemReply reply = feedModem(service.modem, byte);
        if (reply.dialAborted) {
            service.call.dialling = false;
            std::fprintf(stderr, "modem-bridge: dial aborted by the client; the call goes on\n");
        }
        out += reply.text;
        if (!reply.dial) continue;
        sendToClient(service, out);
        out.clear();
        if (!startCall(service.call, service.command, *reply.dial))
            answerDial(service, DialEnd::failed);
    }
    sendToClient(service, out);
}

// A client that left the line echoing would send every answer straight back: what comes
// in then is thrown away with everything under way, and the line is made raw again.
void takeInput(Service& service) {
    char bytes[4096];
    long got = host::readSome(service.terminal.master, bytes, sizeof bytes);
    if (got <= 0) return;
    if (host::lineEchoes(service.terminal.slave)) {
        host::rawLine(service.terminal.slave);
        host::discardPending(service.terminal);
        forgetLine(service.modem);
        return;
    }
    takeBytes(service, std::string_view(bytes, static_cast<std::size_t>(got)));
}

// A new client starts with an empty line: answers nobody read are not its answers.
void takeClientEvents(Service& service) {
    host::ClientEvents events = host::takeClientEvents(service.watchFd);
    if (events.opened) {
        host::discardSlaveInput(service.terminal);
        forgetLine(service.modem);
    }
    // One that left the line echoing may have had our last answers echoed back already.
    if (events.closed && host::lineEchoes(service.terminal.slave)) {
        host::rawLine(service.terminal.slave);
        host::discardPending(service.terminal);
        forgetLine(service.modem);
    }
}

void checkCall(Service& service) {
    bool dialling = service.call.dialling;
    int status = 0;
    if (!callEnded(service.call, status) || !dialling) return;
    answerDial(service, status == 0 ? DialEnd::reached : DialEnd::failed);
}

}  // namespace

bool serveModem(const host::PseudoTerminal& terminal, ModemState& modem,
                const DialCommand& command) {
    bool lineFailed = false;
    Service service{terminal, modem, command, -1, Call{}};
    service.watchFd = host::watchClients(terminal);
    while (!stopRequested()) {
        host::Watched watched[] = {{host::signalWakeFd()}, {service.watchFd}, {terminal.master}};
        int timeout = callRunning(service.call) ? tickMilliseconds : -1;
        if (int error = host::waitForInput(watched, timeout); error != 0) {
            std::fprintf(stderr, "modem-bridge: poll: %s\n", std::strerror(error));
            lineFailed = true;
            break;
        }
        host::drainSignalWake();
        if (stopRequested()) break;
        if (watched[1].readable) takeClientEvents(service);
        // A call that has ended is answered before the bytes that came meanwhile, which
        // would otherwise abort a dial that is already over.
        checkCall(service);
        if (watched[2].readable) takeInput(service);
        if (watched[2].failed) {
            std::fprintf(stderr, "modem-bridge: the pseudo-terminal failed\n");
            lineFailed = true;
            break;
        }
    }
    endCall(service.call);
    host::closeDescriptor(service.watchFd);
    return !lineFailed;
}

}  // namespace modembridge
