#pragma once
// A test's UDP socket standing in for corvid-service: it answers the interface's challenge
// with the proof made from the install's token, as the service does, and hands on the
// command datagrams. Until it has answered, the interface sends it nothing else.
#include "event_link/service_proof.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QNetworkDatagram>
#include <QString>
#include <QUdpSocket>

// The datagrams that reach `socket` until none has come for quietMs (0: those waiting now),
// challenges answered and left out. An interface in this process reads the proof in its event
// loop, which runs meanwhile.
inline QList<QByteArray> service_stand_in_receive(QUdpSocket &socket, const QString &tokenPath, int quietMs = 0) {
    QList<QByteArray> received;
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        while (socket.hasPendingDatagrams()) {
            quiet.restart();
            const QNetworkDatagram datagram = socket.receiveDatagram();
            if (const auto nonce = corvid::parse_service_challenge(datagram.data())) {
                QFile file(tokenPath);
                const QByteArray token = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
                socket.writeDatagram(corvid::service_proof_datagram(token, *nonce), datagram.senderAddress(),
                                     quint16(datagram.senderPort()));
                continue;
            }
            received.append(datagram.data());
        }
        if (quiet.elapsed() >= quietMs) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        socket.waitForReadyRead(5);
    }
    return received;
}
