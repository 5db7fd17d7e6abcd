#include "proxy/proxy_list_cache.h"

#include <QSaveFile>

bool save_proxy_list_cache(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile copy(path);
    if (!copy.open(QIODevice::WriteOnly)) {
        if (error) *error = copy.errorString();
        return false;
    }
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write on a full disk may only show at the flush, which commit() does not check.
    if (copy.write(bytes) != bytes.size() || !copy.flush()) {
        if (error) *error = copy.errorString();
        copy.cancelWriting();
        copy.commit();  // discards the temporary file
        return false;
    }
    if (!copy.commit()) {
        if (error) *error = copy.errorString();
        return false;
    }
    return true;
}
