/*
 * Stateless checks and conversions for what reaches the interface from outside: "tg" link commands
 * and user names, "secret" values hidden before logging, a scheme for tapped web links, shared
 * bytes taken only as clean UTF-8 text, a shared file's resolved path tested against the data and
 * settings folders, and Hub ids.
 */
#include "links/link_checks.h"

#include "common/sendable_file.h"
#include "ui_kit/format_text.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUrlQuery>

QString tg_link_command(const QUrl &url) {
    QString command = url.host().toLower();
    if (command.isEmpty()) command = url.path().toLower();
    if (command.startsWith(QLatin1Char('/'))) command.remove(0, 1);
    return command;
}

// When both items are present, domain wins. "%40Name" decodes to "@Name" and gives "Name". Only
// one "@" is removed, so "@@x" gives "@x", which tg_username_valid rejects.
QString tg_resolve_name(const QUrl &url) {
    const QUrlQuery query(url);
    QString name = query.queryItemValue(QStringLiteral("domain"), QUrl::FullyDecoded);
    if (name.isEmpty()) name = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
    return name;
}

bool tg_username_valid(const QString &name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return re.match(name).hasMatch();
}

QString uri_for_log(const QUrl &url) {
    if (!url.hasQuery()) return url.toString();
    QUrlQuery query(url);
    bool hidden = false;
    auto items = query.queryItems(QUrl::FullyEncoded);
    for (auto &item : items) {
        // The key is matched without regard to case, so "Secret" is hidden too.
        if (item.first.compare(QLatin1String("secret"), Qt::CaseInsensitive) == 0) {
            item.second = QStringLiteral("hidden");
            hidden = true;
        }
    }
    // With no secret item, the URL is returned as it was rather than rebuilt.
    if (!hidden) return url.toString();
    QUrl copy(url);
    QUrlQuery redacted;
    redacted.setQueryItems(items);
    copy.setQuery(redacted);
    return copy.toString();
}

QString uri_for_log(const QString &text) {
    const QUrl url(text.trimmed());
    // Text that is not a valid URL cannot be redacted item by item, so any mention of "secret"
    // hides all of it.
    if (!url.isValid())
        return text.contains(QLatin1String("secret"), Qt::CaseInsensitive) ? QStringLiteral("(hidden)") : text;
    return uri_for_log(url);
}

QString web_link_with_scheme(const QString &text) {
    const QString t = text.trimmed();
    if (t.contains(QLatin1String("://"))) return t;
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) return QStringLiteral("http://") + t;
    // The host must be followed by "/": the bare short-link host gets no scheme and yields empty.
    const QString shortHost = kShortLinkHost + QLatin1Char('/');
    if (t.startsWith(shortHost, Qt::CaseInsensitive)) return QStringLiteral("https://") + t;
    return {};
}

bool web_link_openable(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString shared_data_text(const QByteArray &data) {
    if (data.isEmpty()) return {};
    QTextCodec::ConverterState state;
    // invalidChars counts byte sequences that are not UTF-8; a single one rejects the whole data.
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
    if (state.invalidChars > 0) return {};
    for (const QChar c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) continue;
        if (c.category() == QChar::Other_Control) return {};
    }
    return text;
}

namespace {
// The "/" suffix keeps "/data2" from counting as inside "/data". A folder that does not exist is
// compared by its absolute path.
bool inside(const QString &path, const QString &folder) {
    if (folder.isEmpty()) return false;
    const QString real = QFileInfo(folder).canonicalFilePath();
    const QString base = real.isEmpty() ? QFileInfo(folder).absoluteFilePath() : real;
    return path == base || path.startsWith(base + QLatin1Char('/'));
}
}  // namespace

SharedFileCheck check_shared_file(const QString &path, const QString &dataDir, const QString &settingsDir,
                                  QString *realPath) {
    // Symbolic links and ".." are resolved here; the result is empty when the file does not exist.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) return SharedFileCheck::Missing;
    const corvid::SendableFileCheck opened = corvid::check_sendable_file(QFile::encodeName(real).toStdString());
    switch (opened.result) {
        case corvid::SendableFile::Ok:
            break;
        case corvid::SendableFile::Missing:
            return SharedFileCheck::Missing;
        case corvid::SendableFile::NotRegular:
            return SharedFileCheck::NotRegular;
        case corvid::SendableFile::PseudoFileSystem:
            return SharedFileCheck::PseudoFile;
        case corvid::SendableFile::Unreadable:
            return SharedFileCheck::Unreadable;
    }
    if (inside(real, dataDir) || inside(real, settingsDir)) return SharedFileCheck::Private;
    // Another name of a private file (a hard link) is only found by its identity; a file with
    // a single name has none elsewhere.
    if (opened.links > 1) {
        for (const QString &folder : {dataDir, settingsDir}) {
            const QString realFolder = QFileInfo(folder).canonicalFilePath();
            if (!realFolder.isEmpty() &&
                corvid::folder_holds_file(QFile::encodeName(realFolder).toStdString(), opened.device, opened.inode))
                return SharedFileCheck::Private;
        }
    }
    if (realPath) *realPath = real;
    return SharedFileCheck::Ok;
}

bool parse_hub_id(const QString &text, qint64 *id) {
    // The pattern allows 19 digits, but toLongLong still fails above the 64-bit range, as for
    // 9999999999999999999.
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,19}$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch()) return false;
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    if (!ok) return false;
    *id = value;
    return true;
}
