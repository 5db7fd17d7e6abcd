#pragma once
// Where the stand-in finds the package's folders, and how device paths
// ("/accounts/1000/shared/...", "/pps/services/...") land on this machine.

#include <QString>

namespace corvid::platform {

// Folder of the running program (the package's program folder).
QString programDir();

// The application data folder: CORVID_DATA_DIR when set, else "../../data"
// from the program folder, as the programs themselves compute it.
QString dataDir();

// Root under which device paths live: CORVID_DEVICE_ROOT when set, else a
// "device" folder beside the data folder.
QString deviceRoot();

// Maps a device path under deviceRoot(). Only absolute paths below "/accounts"
// or "/pps" are device paths; any ".." component or other path gives an empty
// string, so a caller can never reach outside the root. Names keep every
// character a file name may hold (line feeds and tabs too); a NUL, which no
// name holds, gives an empty string.
QString devicePath(const QString& path);

}  // namespace corvid::platform
