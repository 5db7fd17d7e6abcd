/*
 * Checks an update manifest read as JSON and derives the package's address and file name from it.
 * parse_update_manifest rejects wrong types, out-of-range numbers, a non-https address and a
 * digest that is not 64 hex digits. Only then does it fill the caller's record and compare the
 * build with kOwnBuildNumber. The other functions read that record or its fields.
 */
#include "updates/update_manifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Sizes above this are not a package this program would download.
constexpr double kMaxPackageBytes = 1024.0 * 1024 * 1024;

// Exactly 64 characters, each a decimal digit or a letter a-f in either case, so mixed case
// passes.
bool is_hex64(const QString &s) {
    if (s.size() != 64) return false;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) return false;
    }
    return true;
}

bool safe_version(const QString &v) {
    if (v.isEmpty() || v.size() > 64) return false;
    for (QChar c : v) {
        const ushort u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '.' ||
                        u == '_' || u == '-';
        if (!ok) return false;
    }
    // Both are made only of allowed characters, so the loop alone would let them through.
    return v != QLatin1String(".") && v != QLatin1String("..");
}

}  // namespace

ManifestVerdict parse_update_manifest(const QByteArray &body, UpdateManifest &out) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError) return ManifestVerdict::InvalidJson;
    // A top-level array or scalar becomes an empty object, which then fails on the missing
    // build_id as InvalidManifest.
    const QJsonObject o = doc.isObject() ? doc.object() : QJsonObject();

    UpdateManifest m;
    const QJsonValue build = o.value(QStringLiteral("build_id"));
    const QJsonValue size = o.value(QStringLiteral("size_bytes"));
    // A present value of another type, such as "76" as a string, rejects the manifest; an absent
    // one reads as 0 below.
    if ((!build.isUndefined() && !build.isDouble()) || (!size.isUndefined() && !size.isDouble()))
        return ManifestVerdict::InvalidManifest;
    const double buildValue = build.toDouble(0);
    const double sizeValue = size.toDouble(0);
    // The build must be a whole number from 1 to 2147483647. 76.5 fails because qint64(76.5) is
    // 76, and an absent build_id reads as 0 and fails.
    if (buildValue < 1 || buildValue > 2147483647.0 || buildValue != double(qint64(buildValue)))
        return ManifestVerdict::InvalidManifest;
    if (sizeValue > kMaxPackageBytes || sizeValue != double(qint64(sizeValue))) return ManifestVerdict::InvalidManifest;
    m.build_id = int(buildValue);
    m.size_bytes = qint64(sizeValue);
    m.version_number = o.value(QStringLiteral("version_number")).toString().trimmed();
    m.download_url = o.value(QStringLiteral("download_url")).toString().trimmed();
    m.download_url_http = o.value(QStringLiteral("download_url_http")).toString().trimmed();
    m.sha256 = o.value(QStringLiteral("sha256")).toString().trimmed();

    const QUrl url(m.download_url, QUrl::StrictMode);
    if (m.download_url.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return ManifestVerdict::InvalidManifest;
    if (!is_hex64(m.sha256)) return ManifestVerdict::InvalidManifest;
    // The caller's record is written only after every check has passed, so any failing verdict
    // leaves it as it was.
    out = m;
    // With kOwnBuildNumber at 75, a build_id of 76 gives UpdateAvailable, and 75 or less gives
    // UpToDate.
    return m.build_id <= kOwnBuildNumber ? ManifestVerdict::UpToDate : ManifestVerdict::UpdateAvailable;
}

QUrl update_package_url_for_try(const UpdateManifest &manifest, int tryIndex) {
    QString address = manifest.download_url.trimmed();
    if (tryIndex >= 1) {
        const QString plain = manifest.download_url_http.trimmed();
        if (!plain.isEmpty())
            address = plain;
        else if (address.startsWith(QLatin1String("https://")))
            address = QLatin1String("http://") + address.mid(8);
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // https is accepted on any try and plain http only from try 1 on; any other scheme, or a
    // missing host, gives an empty QUrl.
    if (address.isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && (tryIndex < 1 || scheme != QLatin1String("http"))))
        return QUrl();
    return url;
}

QString update_package_file_name(const QString &versionName, int buildId) {
    const QString v = versionName.trimmed();
    // Version "2.1" with build 76 ends in "_2.1_build76.bar"; version "1 0" fails safe_version and
    // gives "_update_build76.bar".
    return QStringLiteral("Nimbo_%1_build%2.bar").arg(safe_version(v) ? v : QStringLiteral("update")).arg(buildId);
}

bool is_update_package_file_name(const QString &fileName) {
    // Compiled once; the anchors make the whole name match, so the build part holds digits only.
    static const QRegularExpression name(QStringLiteral("^Nimbo_[A-Za-z0-9._-]+_build[0-9]+\\.bar$"));
    return name.match(fileName).hasMatch();
}
