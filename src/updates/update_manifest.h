#pragma once
// The update manifest ("/download/latest.json") and the package file name built from it.
// A manifest is usable only when its package address is https, its digest 64 hex digits and
// its numbers in range; the version name reaches a file name only when it is made of
// [A-Za-z0-9._-]. The manifest itself is read over HTTPS only: it names the package and its
// digest, so one read over plain HTTP could name any package.
#include <QByteArray>
#include <QString>
#include <QUrl>

constexpr int kOwnBuildNumber = 75;
constexpr qint64 kMaxManifestBytes = 64 * 1024;

struct UpdateManifest {
    QString version_number;
    int build_id = 0;
    QString download_url;
    // The same package over plain HTTP, tried once when the HTTPS download fails; may be empty.
    QString download_url_http;
    QString sha256;
    qint64 size_bytes = 0;
};

enum class ManifestVerdict { UpToDate, UpdateAvailable, InvalidJson, InvalidManifest };

// Parses and checks a manifest body; `out` is filled when the verdict is UpdateAvailable or
// UpToDate.
ManifestVerdict parse_update_manifest(const QByteArray &body, UpdateManifest &out);

// Where the package is asked for on a try: try 0 the https "download_url"; every later try
// "download_url_http", or, when that is empty, "download_url" with "https://" made "http://".
// An address that is not an absolute http or https URL with a host gives an invalid QUrl.
// Either way the package must match the digest and size of the manifest read over HTTPS.
QUrl update_package_url_for_try(const UpdateManifest &manifest, int tryIndex);

// "Nimbo_<version>_build<N>.bar"; the version is "update" when it is empty or holds anything
// outside [A-Za-z0-9._-].
QString update_package_file_name(const QString &versionName, int buildId);

// Whether a file name is one update_package_file_name() makes: a package this program saved.
bool is_update_package_file_name(const QString &fileName);
