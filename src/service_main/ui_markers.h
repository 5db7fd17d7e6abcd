#pragma once
// What the interface's marker files in the data folder say about it: "ui_running.txt" is
// rewritten while it is in front, "ui_alive.txt" while it runs at all.
#include <QString>

namespace corvid::service {

// The interface is in front (its marker is at most 15 s old).
bool ui_running_active(const QString &dataDir);
// The interface runs (its marker is at most 60 s old).
bool ui_alive_recent(const QString &dataDir);

}  // namespace corvid::service
