#pragma once
// The saved copy of the last public proxy list loaded (fetched or taken from the shared
// folder), read back each time the proxy page opens. It is written whole beside the old copy
// and renamed over it: a full disk, a file-size limit or a kill mid-write leaves the earlier
// copy as it was, never a list cut inside a line. Only this user may read it (0600).
#include <QByteArray>
#include <QString>

// True when the bytes are the saved copy now; false with a reason when the old copy stays.
bool save_proxy_list_cache(const QString &path, const QByteArray &bytes, QString *error);
