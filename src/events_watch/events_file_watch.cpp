#include "events_file_watch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

EventsFileWatch::EventsFileWatch(QObject *parent) : QObject(parent) {}

bool EventsFileWatch::watch(const QString &path) {
    if (path == m_path && m_watcher) return m_watchingFolder;
    delete m_watcher;
    m_watcher = new QFileSystemWatcher(this);
    m_path = path;
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &EventsFileWatch::onFileChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &EventsFileWatch::onFolderChanged);
    const QString folder = QFileInfo(path).absolutePath();
    m_watchingFolder = !path.isEmpty() && QFileInfo(folder).isDir() && m_watcher->addPath(folder);
    if (m_watchingFolder) watchFileIfPresent();
    return m_watchingFolder;
}

void EventsFileWatch::watchFileIfPresent() {
    // A removed or replaced file drops out of the watch list; the new one is added here.
    if (!m_watcher->files().contains(m_path) && QFileInfo::exists(m_path)) m_watcher->addPath(m_path);
}

void EventsFileWatch::onFileChanged(const QString &) {
    watchFileIfPresent();
    ++m_changes;
    emit changed();
}

void EventsFileWatch::onFolderChanged(const QString &) {
    // Other files of the folder (logs, markers) change too; only the events file's own
    // changes matter, but a folder change cannot say which file it was, so the reader's
    // cheap size check decides. The folder change of an unrelated file costs one stat.
    watchFileIfPresent();
    ++m_changes;
    emit changed();
}
