/*
 * Judges the interface's state from how recently each of its two marker files in the data folder
 * was rewritten, measured against the wall clock.
 */
#include "service_main/ui_markers.h"

#include "common/data_folder.h"

#include "common/marker_file.h"

namespace corvid::service {

bool ui_running_active(const QString &dataDir) {
    return corvid::marker_is_fresh(
        (dataDir + QLatin1Char('/') + QLatin1String(data_folder::kUiRunningMarker)).toStdString(), 15000,
        corvid::wall_clock_ms());
}

bool ui_alive_recent(const QString &dataDir) {
    return corvid::marker_is_fresh(
        (dataDir + QLatin1Char('/') + QLatin1String(data_folder::kUiAliveMarker)).toStdString(), 60000,
        corvid::wall_clock_ms());
}

}  // namespace corvid::service
