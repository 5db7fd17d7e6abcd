#pragma once
// The one call the interface tracks.
#include <QString>
#include <QtGlobal>

struct ActiveCallState {
    qint64 callId = 0;  // 0 when none; also 0 for an outgoing call until its first "call_update"
    qint64 peerUserId = 0;
    qint64 chatId = 0;
    bool outgoing = false;
    bool muted = false;
    QString callState;  // the last state word, empty when none
    QString peerName;
    bool endRequested = false;  // "End" was chosen while callId was still 0

    void reset() { *this = ActiveCallState(); }
};
