/*
 * Maps device paths under "/accounts/" into this machine's shared root; any path already there, or
 * outside "/accounts/", is returned unchanged.
 */
#include "ui_kit/device_paths.h"

#include <corvid/platform/paths.h>

QString local_path_for_device_path(const QString &path) {
    const QString sharedRoot = corvid::platform::devicePath(QStringLiteral("/accounts/1000/shared"));
    // The check against the root keeps an already mapped path from being mapped a second time.
    if (path.startsWith(QLatin1String("/accounts/")) && !path.startsWith(sharedRoot))
        return corvid::platform::devicePath(path);
    return path;
}
