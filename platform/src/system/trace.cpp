/*
 * Appends one compact JSON line per event to the file named by CORVID_PLATFORM_TRACE, adding kind,
 * a millisecond timestamp and the pid to the caller's fields. The file is opened and closed for
 * each event, so several processes can share it through O_APPEND. With the variable unset or
 * empty, tracing is off and trace returns false.
 */
#include "corvid/platform/trace.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvid::platform {

namespace {

QByteArray tracePath() { return qgetenv("CORVID_PLATFORM_TRACE"); }

bool writeWholeLine(int fd, const QByteArray& line) {
    // One write() per line keeps O_APPEND atomic for regular files; the loop
    // only matters if the kernel ever returns a short count.
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0) {
            // An interrupted write is retried, so the line is not lost.
            if (errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

bool traceEnabled() { return !tracePath().isEmpty(); }

bool trace(const QString& kind, const QJsonObject& fields) {
    const QByteArray path = tracePath();
    if (path.isEmpty()) return false;
    QJsonObject o = fields;
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("ts"), double(QDateTime::currentMSecsSinceEpoch()));
    o.insert(QStringLiteral("pid"), int(::getpid()));
    QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact);
    line.append('\n');
    // The file is created owner-only (0600) if it does not exist; an existing file keeps its
    // permissions.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = writeWholeLine(fd, line);
    ::close(fd);
    return ok;
}

QString traceSafeUri(const QString& uri) {
    // Example: ?a=1&token=abc#x becomes ?a=1&token=<hidden>#x. Key names match case-insensitively,
    // and only values that follow ? or & are hidden.
    static const QRegularExpression secretItem(
        QStringLiteral("([?&](?:secret|pass|password|code|phone|token|hash|key)=)[^&#]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = uri;
    out.replace(secretItem, QStringLiteral("\\1<hidden>"));
    return out;
}

}  // namespace corvid::platform
