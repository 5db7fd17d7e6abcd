/*
 * Keeps the relay cursor in memory and in its file: load reads it at start, raise records each new
 * cursor and says whether to write now, and write saves it and clears the dirty state whether or
 * not the file could be written.
 */
#include "service_main/herald_cursor_store.h"

#include <QFile>

#include "service_main/herald_config.h"

namespace corvid::service {

bool HeraldCursorStore::load() {
    quint64 since = 0;
    QFile file(path_);
    // Only the first 64 bytes are read; anything longer than twenty digits after trimming fails to
    // parse.
    if (!file.open(QIODevice::ReadOnly) || !parse_herald_since(file.read(64), &since)) return false;
    since_ = since;
    return true;
}

HeraldCursorStore::Write HeraldCursorStore::raise(quint64 cursor, qint64 nowMs) {
    since_ = cursor;
    // dirtyAt_ keeps the time of the first unwritten raise, so a steady stream of raises is still
    // written once it is a minute old.
    if (!dirty_) dirtyAt_ = nowMs;
    dirty_ = true;
    return nowMs - dirtyAt_ >= kWriteAtOnceMs ? Write::Now : Write::Later;
}

bool HeraldCursorStore::write() {
    QFile file(path_);
    bool written = false;
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QByteArray::number(since_) + '\n');
        file.close();
        written = true;
    }
    dirty_ = false;
    dirtyAt_ = 0;
    return written;
}

}  // namespace corvid::service
