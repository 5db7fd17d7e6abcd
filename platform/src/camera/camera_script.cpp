/*
 * Builds a CameraScript from environment variables whose names start with the given prefix. Three
 * of them are comma lists (units, failing steps and WxH resolutions), and each has a default when
 * unset. The fixture path, byte rate, name form and file size come from fixed CORVID_CAMERA_
 * variables.
 */
#include "corvid/platform/camera_script.h"

#include <QRegularExpression>

namespace corvid::platform {

namespace {

// An unset variable gives the fallback, while a variable set to an empty value gives an empty
// list. Each part is trimmed and lowercased, so "Front, REAR" yields front and rear.
QStringList listFromEnv(const QByteArray& name, const QString& fallback) {
    const QString raw =
        qEnvironmentVariableIsSet(name.constData()) ? QString::fromUtf8(qgetenv(name.constData())) : fallback;
    QStringList out;
    for (const QString& part : raw.split(QLatin1Char(','), Qt::SkipEmptyParts)) out << part.trimmed().toLower();
    return out;
}

}  // namespace

CameraScript cameraScript(const char* prefix) {
    const QByteArray p(prefix);
    CameraScript s;
    s.units = listFromEnv(p + "_UNITS", QStringLiteral("front,rear"));
    s.failSteps = listFromEnv(p + "_FAIL", QString());
    static const QRegularExpression size(QStringLiteral("^(-?\\d+)x(-?\\d+)$"));
    for (const QString& r : listFromEnv(p + "_RESOLUTIONS", QStringLiteral("640x480,352x352,288x288"))) {
        const auto m = size.match(r);
        // Entries that are not digits x digits are dropped. A minus sign is accepted, so "-1x5"
        // yields QSize(-1, 5).
        if (m.hasMatch()) s.resolutions << QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    s.fixture = QString::fromUtf8(qgetenv("CORVID_CAMERA_FIXTURE"));
    bool ok = false;
    const qint64 rate = qEnvironmentVariable("CORVID_CAMERA_BYTE_RATE").toLongLong(&ok);
    // The rate and the file size keep CameraScript's defaults unless the text parses as a positive
    // integer.
    if (ok && rate > 0) s.bytesPerSecond = rate;
    s.nameForm = QString::fromUtf8(qgetenv("CORVID_CAMERA_NAME_FORM"));
    const qint64 fileSize = qEnvironmentVariable("CORVID_CAMERA_FILE_SIZE").toLongLong(&ok);
    if (ok && fileSize > 0) s.fileSize = fileSize;
    return s;
}

}  // namespace corvid::platform
