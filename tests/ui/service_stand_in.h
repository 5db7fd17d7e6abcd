#pragma once
// A test's UDP socket standing in for corvid-service: it answers the interface's challenge
// with the proof made from the install's token, as the service does, and opens the sealed
// command datagrams that follow. Until it has answered, the interface sends it nothing else.
#include "common/service_command_seal.h"
#include "event_link/service_proof.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QNetworkDatagram>
#include <QString>
#include <QUdpSocket>

// The stand-in's run id, sent with its proofs.
inline const QByteArray kStandInRun = QByteArrayLiteral("5eed0000000000000000000000000001");

inline QByteArray stand_in_token(const QString &tokenPath) {
    QFile file(tokenPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The body of a command datagram sealed with `token` for the stand-in's run; anything else,
// and a datagram that holds the token itself, comes back marked, which no expected line matches.
inline QByteArray stand_in_open(const QByteArray &datagram, const QByteArray &token) {
    if (!token.isEmpty() && datagram.contains(token)) return "the token in the datagram: " + datagram;
    const corvid::OpenedServiceCommand opened = corvid::open_service_command(
        std::string_view(datagram.constData(), size_t(datagram.size())), token.toStdString());
    if (opened.check != corvid::OpenedServiceCommand::Sealed || opened.seal.run != kStandInRun.toStdString())
        return "not sealed: " + datagram;
    return QByteArray(opened.body.data(), int(opened.body.size()));
}

// The command lines of the datagrams that reach `socket` until none has come for quietMs (0:
// those waiting now), challenges answered and left out. An interface in this process reads the
// proof in its event loop, which runs meanwhile.
inline QList<QByteArray> service_stand_in_receive(QUdpSocket &socket, const QString &tokenPath, int quietMs = 0) {
    QList<QByteArray> received;
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        while (socket.hasPendingDatagrams()) {
            quiet.restart();
            const QNetworkDatagram datagram = socket.receiveDatagram();
            const QByteArray token = stand_in_token(tokenPath);
            if (const auto nonce = corvid::parse_service_challenge(datagram.data())) {
                socket.writeDatagram(corvid::service_proof_datagram(token, *nonce, kStandInRun),
                                     datagram.senderAddress(), quint16(datagram.senderPort()));
                continue;
            }
            received.append(stand_in_open(datagram.data(), token));
        }
        if (quiet.elapsed() >= quietMs) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        socket.waitForReadyRead(5);
    }
    return received;
}
