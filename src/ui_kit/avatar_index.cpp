/*
 * Keeps the map from file id to rounded copy in memory and reads it lazily from the append-only
 * index file on first use. remember appends a line only when an entry is new or changed, so later
 * lines override earlier ones on load. roundedPathFor checks each hit against the files on disk.
 * clear empties both the map and the file and marks the index loaded, so nothing is read back.
 */
#include "ui_kit/avatar_index.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

const QString kIndexName = QStringLiteral("index.txt");

// A name of a file directly in the cache folder: no separator, not "." or "..".
bool isPlainFileName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

}  // namespace

AvatarIndex::AvatarIndex(QString cacheDir) : m_cacheDir(std::move(cacheDir)) {}

QString AvatarIndex::indexPath() const { return QDir(m_cacheDir).filePath(kIndexName); }

void AvatarIndex::load() {
    if (m_loaded) return;
    m_loaded = true;
    QFile file(indexPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char('\t'));
        // Lines that do not split into exactly three fields are skipped; remember refuses source
        // paths with tabs or newlines, so the source field cannot break a line.
        if (fields.size() != 3) continue;
        bool ok = false;
        const qint64 fileId = fields[0].toLongLong(&ok);
        if (!ok || fileId < 1 || fields[1].isEmpty() || !isPlainFileName(fields[2])) continue;
        // insert replaces an earlier entry for the same id, which is how the last line wins.
        m_entries.insert(fileId, Entry{fields[1], fields[2]});
    }
}

QString AvatarIndex::roundedPathFor(qint64 fileId) {
    if (fileId < 1) return QString();
    load();
    const auto it = m_entries.constFind(fileId);
    if (it == m_entries.constEnd()) return QString();
    const QFileInfo source(it->source);
    const QFileInfo rounded(QDir(m_cacheDir).filePath(it->roundedName));
    // A missing source, a missing copy or a copy older than the source makes the entry count as
    // absent, but it is not removed.
    if (!source.isFile() || !rounded.isFile() || rounded.lastModified() < source.lastModified()) return QString();
    return rounded.filePath();
}

void AvatarIndex::remember(qint64 fileId, const QString &sourcePath, const QString &roundedPath) {
    if (fileId < 1 || sourcePath.isEmpty() || sourcePath.contains(QLatin1Char('\t')) ||
        sourcePath.contains(QLatin1Char('\n')))
        return;
    const QFileInfo rounded(roundedPath);
    // Only copies made in the cache folder are indexed, never the source itself.
    if (QDir(rounded.absolutePath()) != QDir(m_cacheDir) || !isPlainFileName(rounded.fileName())) return;
    load();
    const auto it = m_entries.constFind(fileId);
    // An identical entry is not appended again, so the file grows only when an entry really
    // changes.
    if (it != m_entries.constEnd() && it->source == sourcePath && it->roundedName == rounded.fileName()) return;
    m_entries.insert(fileId, Entry{sourcePath, rounded.fileName()});
    QDir().mkpath(m_cacheDir);
    QFile file(indexPath());
    // When the file cannot be opened, the new entry still holds in memory for this run.
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << fileId << '\t' << sourcePath << '\t' << rounded.fileName() << '\n';
}

void AvatarIndex::clear() {
    m_entries.clear();
    m_loaded = true;
    QFile::remove(indexPath());
}
