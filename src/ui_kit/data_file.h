#pragma once
// A path in the application data folder (or another folder) by one of the names of
// common/data_folder.h.
#include "common/data_folder.h"

#include <QLatin1String>
#include <QString>

inline QString dataFile(const QString &folder, const char *name) {
    return folder + QLatin1Char('/') + QLatin1String(name);
}
