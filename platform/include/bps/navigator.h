#pragma once
// The navigator's device lock state. Here the state lives in the file
// "device_lock_state.txt" in the application data folder (one integer), so a
// test can lock and unlock the "device" while programs run; no file means
// unlocked, a file that holds no number means the query failed (-1).

#ifdef __cplusplus
extern "C" {
#endif

#define NAVIGATOR_DEVICE_LOCK_STATE_UNLOCKED 0
#define NAVIGATOR_DEVICE_LOCK_STATE_SCREEN_LOCKED 1
#define NAVIGATOR_DEVICE_LOCK_STATE_PASSWORD_LOCKED 2

int navigator_get_device_lock_state(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <QString>
namespace corvid::platform {
QString deviceLockStatePath();
// Writes the state for navigator_get_device_lock_state(); false on failure.
bool setDeviceLockState(int state);
}  // namespace corvid::platform
#endif
