#pragma once
// The words of calls: the status line the call toast shows for a call state, and the call
// URIs ("corvid://call?...") that the service and other programs invoke the interface with.
#include <QString>
#include <QUrl>
#include <QtGlobal>

// The status text for a call state ("Calling %1...", "In call with %1", "Call ended", the
// failure texts); an empty name reads "Unknown".
QString formatCallStatusToast(const QString &state, bool outgoing, const QString &name, int code,
                              const QString &message);

// A state of a ringing, connecting or connected call (one that "End" can hang up).
bool isLiveCallState(const QString &state);

struct CallUri {
    bool isCall = false;  // scheme "corvid", host "call"
    qint64 callId = 0;    // 0 when missing or not a decimal number of at least 1
    qint64 userId = 0;
    qint64 chatId = 0;
    QString autoAction;        // "answer", "decline", "discard" or empty; anything else counts as empty
    bool autoUnknown = false;  // "auto" was given with a value none of those
};

// Reads a call URI. Identifiers are decimal 64-bit numbers of at least 1; anything else
// (signs, blanks, hex, overflow) reads as 0.
CallUri parseCallUri(const QUrl &uri);
// A decimal 64-bit identifier of at least 1, else 0.
qint64 parseCallId(const QString &text);
