#pragma once
// Paths other programs and the pickers name on the device ("/accounts/1000/shared/...") and
// where they lie on this machine.
#include <QString>

// A path below "/accounts/" that is not already below this machine's shared root is mapped
// there (empty when it cannot be: ".." parts, control characters); any other path as given.
QString local_path_for_device_path(const QString &path);
