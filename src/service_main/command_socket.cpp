/*
 * Owns the loopback UDP command socket. open binds it non-blocking and hooks a QSocketNotifier to
 * drain, which reads up to 512 datagrams per wake-up. drain answers challenge datagrams directly,
 * passes the rest through parse_command_datagram with keys_, and emits commandLine for each line
 * of an accepted one. Refused datagrams go to drops_, whose lines are logged at once or later from
 * the single-shot dropsDue_ timer, with times read from clock_.
 */
#include "service_main/command_socket.h"

#include <QSocketNotifier>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "event_link/service_proof.h"
#include "service_main/command_datagram.h"
#include "service_main/service_log.h"

namespace corvid::service {

// The run id is a fresh nonce per object and, like the token, stays fixed for its life. clock_ is
// started here because drops_ is fed its times.
CommandSocket::CommandSocket(quint16 port, std::string token, QObject *parent) : QObject(parent), port_(port) {
    keys_.token = std::move(token);
    keys_.run = corvid::make_service_nonce().toStdString();
    clock_.start();
    dropsDue_.setSingleShot(true);
    connect(&dropsDue_, &QTimer::timeout, this, &CommandSocket::logDueDrops);
}

CommandSocket::~CommandSocket() {
    if (fd_ >= 0) ::close(fd_);
}

int CommandSocket::open() {
    // An open socket is left as it is and reported as success.
    if (fd_ != -1) return 0;
    // Non-blocking, so drain's loop ends on an empty queue instead of stalling the event loop.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        const int err = errno;
        service_log("cmd socket() failed: errno=%d", err);
        return err;
    }
    // No SO_REUSEADDR: on a UDP socket it would let another process bind the same port
    // beside this one and receive the command lines.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        const int err = errno;
        service_log("cmd bind() failed: errno=%d", err);
        ::close(fd);
        return err;
    }
    fd_ = fd;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CommandSocket::drain);
    service_log("cmd socket listening on 127.0.0.1:%u", unsigned(port_));
    return 0;
}

void CommandSocket::drain() {
    if (fd_ == -1) return;
    // Static, so the 64 KiB buffer lives off the stack and is shared by every instance.
    static char buffer[kMaxCommandDatagram];
    // A bounded batch per wake-up keeps the tick and the events tail running under a flood.
    for (int i = 0; i < 512; ++i) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC makes the call return the datagram's full length even when it was cut, e.g.
        // 70000 bytes gives full 70000 and got 65536, which the parse reports as Cut.
        ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0) {
            // EINTR retries (it still counts toward the 512). Any other error, an empty queue
            // included, ends the batch, and anything still queued wakes the notifier again.
            if (errno == EINTR) continue;
            break;
        }
        const size_t full = size_t(n);
        const size_t got = std::min(full, sizeof buffer);
        // Only whole datagrams are tried as challenges; anything else falls through to the command
        // parse.
        if (full == got && answerChallenge(QByteArray::fromRawData(buffer, int(got)), from, fromLength)) continue;
        ParsedDatagram parsed = parse_command_datagram(std::string_view(buffer, got), full, keys_);
        if (parsed.verdict != DatagramVerdict::Accepted) {
            const std::string line = drops_.note(parsed.verdict, full, clock_.elapsed());
            if (!line.empty()) service_log("%s", line.c_str());
            // The timer is armed only when idle, for the time until the next held-back log line is
            // due.
            if (!dropsDue_.isActive() && drops_.nextDueAt() >= 0)
                dropsDue_.start(int(std::max<qint64>(0, drops_.nextDueAt() - clock_.elapsed())));
            continue;
        }
        for (const std::string &line : parsed.lines) emit commandLine(line);
    }
}

bool CommandSocket::answerChallenge(const QByteArray &datagram, const sockaddr_in &from, socklen_t fromLength) {
    const std::optional<QByteArray> nonce = corvid::parse_service_challenge(datagram);
    if (!nonce) return false;
    // Without a token there is nothing to prove: the interface is left to tell its user.
    if (keys_.token.empty()) return true;
    const QByteArray proof = corvid::service_proof_datagram(QByteArray::fromStdString(keys_.token), *nonce,
                                                            QByteArray::fromStdString(keys_.run));
    // The proof goes back to the sender's address; a failed send is only logged.
    if (::sendto(fd_, proof.constData(), size_t(proof.size()), MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&from),
                 fromLength) < 0)
        service_log("cmd proof sendto failed: errno=%d", errno);
    return true;
}

void CommandSocket::logDueDrops() {
    // Logs every line now due, then re-arms for the next one, if any.
    for (const std::string &line : drops_.takeDue(clock_.elapsed())) service_log("%s", line.c_str());
    if (drops_.nextDueAt() >= 0) dropsDue_.start(int(std::max<qint64>(0, drops_.nextDueAt() - clock_.elapsed())));
}

}  // namespace corvid::service
