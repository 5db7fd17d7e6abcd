#pragma once
// The service's UDP command socket on 127.0.0.1: each datagram sealed with the install's token
// for this run of the service (command_datagram.h) hands its command lines on, in order; a
// challenge gets the proof that this is the install's service, with this run's id, sent back
// (event_link/service_proof.h); every other datagram is dropped and logged without its
// content, at most one line a second for each reason (dropped_datagram_log.h). The run id is
// made afresh for each CommandSocket, so datagrams sealed for an earlier run are refused.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <netinet/in.h>
#include <string>

#include "service_main/command_datagram.h"
#include "service_main/dropped_datagram_log.h"

class QSocketNotifier;

namespace corvid::service {

class CommandSocket : public QObject {
    Q_OBJECT
public:
    CommandSocket(quint16 port, std::string token, QObject *parent = nullptr);
    ~CommandSocket() override;

    // Binds the port and starts listening; failures are logged and leave the socket closed.
    // The error number of the failure, 0 when it listens.
    int open();
    bool isOpen() const { return fd_ != -1; }

signals:
    void commandLine(const std::string &line);

private:
    void drain();
    // True when the datagram was a challenge (answered, or not for want of a token).
    bool answerChallenge(const QByteArray &datagram, const sockaddr_in &from, socklen_t fromLength);
    void logDueDrops();

    const quint16 port_;
    DatagramKeys keys_;
    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    DroppedDatagramLog drops_;
    QElapsedTimer clock_;
    QTimer dropsDue_;
};

}  // namespace corvid::service
