#include "calls/call_texts.h"

#include "ui_kit/display_cut.h"

#include <QUrlQuery>

namespace {
// These are the backend's state names, compared after trimming.
const QString kPending = QStringLiteral("callStatePending");
const QString kExchanging = QStringLiteral("callStateExchangingKeys");
const QString kReady = QStringLiteral("callStateReady");
const QString kHangingUp = QStringLiteral("callStateHangingUp");
const QString kDiscarded = QStringLiteral("callStateDiscarded");
const QString kError = QStringLiteral("callStateError");
}  // namespace

QString formatCallStatusToast(const QString &state, bool outgoing, const QString &name, int code,
                              const QString &message) {
    const QString s = state.trimmed();
    QString n = name.trimmed();
    if (n.isEmpty()) n = QStringLiteral("Unknown");
    if (s == kPending)
        return outgoing ? QStringLiteral("Calling %1...").arg(n) : QStringLiteral("Incoming call from %1").arg(n);
    if (s == kExchanging) return QStringLiteral("Connecting to %1...").arg(n);
    if (s == kReady) return QStringLiteral("In call with %1").arg(n);
    if (s == kHangingUp) return QStringLiteral("Ending call...");
    if (s == kError) {
        const QString m = message.trimmed();
        // A code below 1 is not shown. With an empty message, code 403 gives "Call failed (403)".
        if (m.isEmpty()) return code < 1 ? QStringLiteral("Call failed") : QStringLiteral("Call failed (%1)").arg(code);
        // This one backend message gets a readable sentence instead of the raw text.
        if (m == QLatin1String("CALL_PROTOCOL_COMPAT_LAYER_INVALID"))
            return QStringLiteral("Call failed: incompatible protocol (peer requires WebRTC)");
        const QString prefix = code >= 1 ? QStringLiteral("(%1) ").arg(code) : QString();
        // The message is passed through display_prefix with a limit of 160. Code 7 with message
        // "busy" gives "Call failed: (7) busy".
        return QStringLiteral("Call failed: %1%2").arg(prefix, display_prefix(m, 160));
    }
    if (s == kDiscarded) return QStringLiteral("Call ended");
    if (s.isEmpty()) return QStringLiteral("Call");
    // An unknown state is shown as it is.
    return QStringLiteral("Call state: %1").arg(s);
}

bool isLiveCallState(const QString &state) {
    const QString s = state.trimmed();
    return s == kPending || s == kExchanging || s == kReady;
}

qint64 parseCallId(const QString &text) {
    // A qint64 has at most 19 decimal digits, so longer text is rejected before parsing.
    if (text.isEmpty() || text.size() > 19) return 0;
    // Signs, blanks and hex digits fail this digit test, so they read as 0.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Nineteen-digit values above the qint64 range fail toLongLong, and 0 itself is not an id.
    return ok && value >= 1 ? value : 0;
}

CallUri parseCallUri(const QUrl &uri) {
    CallUri out;
    // Scheme and host are compared without regard to case.
    if (!uri.isValid() || uri.scheme().toLower() != QLatin1String("corvid") ||
        uri.host().toLower() != QLatin1String("call"))
        return out;
    out.isCall = true;
    const QUrlQuery query(uri);
    out.callId = parseCallId(query.queryItemValue(QStringLiteral("call_id"), QUrl::FullyDecoded));
    out.userId = parseCallId(query.queryItemValue(QStringLiteral("user_id"), QUrl::FullyDecoded));
    out.chatId = parseCallId(query.queryItemValue(QStringLiteral("chat_id"), QUrl::FullyDecoded));
    // "auto" is trimmed and lowercased first, so "Answer" counts as "answer".
    const QString autoWord = query.queryItemValue(QStringLiteral("auto"), QUrl::FullyDecoded).trimmed().toLower();
    if (autoWord == QLatin1String("answer") || autoWord == QLatin1String("decline") ||
        autoWord == QLatin1String("discard"))
        out.autoAction = autoWord;
    else if (!autoWord.isEmpty())
        out.autoUnknown = true;
    return out;
}
