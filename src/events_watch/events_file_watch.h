#pragma once
// Tells at once when the events file may hold something new: it grew, it was emptied, or a
// restarted backend replaced it. It watches the file and its folder (a replaced or newly
// created file shows as a folder change; the file is then watched again). It never reads
// the file: the events tail stays the one reader, and the poll timer stays as the fallback.
#include <QObject>
#include <QString>

class QFileSystemWatcher;

class EventsFileWatch : public QObject {
    Q_OBJECT
public:
    explicit EventsFileWatch(QObject *parent = nullptr);

    // Watches `path` and its folder. False when the platform cannot watch the folder (no
    // file watches, or none left): the caller falls back to its timer.
    bool watch(const QString &path);
    bool watching() const { return m_watchingFolder; }
    // How many changes were reported so far.
    int changesSeen() const { return m_changes; }

signals:
    void changed();

private:
    void onFileChanged(const QString &path);
    void onFolderChanged(const QString &path);
    void watchFileIfPresent();

    QFileSystemWatcher *m_watcher = nullptr;
    QString m_path;
    bool m_watchingFolder = false;
    int m_changes = 0;
};
