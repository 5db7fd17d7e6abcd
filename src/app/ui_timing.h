#pragma once
// The interface's long waits. CORVID_UI_TEST_TIME_SCALE (a factor from 0.01 to 1) shortens
// the backend retry delays and the marker refresh intervals so tests of the retry rules stay
// short; it is read only when CORVID_UI_TEST_MODE is "1" as well, so a stray variable
// never changes a normal run.
namespace ui_timing {

double testTimeScale();
int scaled(int ms);

// CORVID_UI_TEST_POLL_MS (with CORVID_UI_TEST_MODE "1"): the poll timer runs at this interval
// whatever it would be, so a test can show that events arrive without it; 0 when unset.
int testPollIntervalMs();

inline int runningMarkerIntervalMs() { return scaled(5000); }
inline int aliveMarkerIntervalMs() { return scaled(15000); }
// Delay before retry number count+1 of a failed start or a locked database.
inline int retryDelayMs(int count) { return scaled(250 + 250 * count); }

// Service mode: a challenge to the program on the service's port waits this long for its
// proof, and is sent this many times before the user is told that no service answers.
inline int serviceChallengeWaitMs() { return scaled(750); }
constexpr int kServiceChallengeTries = 8;
// Lines waiting for a service that did not answer ask for a proof again this often.
inline int serviceReaskMs() { return scaled(5000); }
// A backend that ends unexpectedly while the user is logged in is started again at once, and
// again with the retry delays when it keeps ending; a backend that ran this long before it
// ended starts the count anew.
constexpr int kUnexpectedEndRestarts = 5;
constexpr int kRanLongEnoughMs = 30000;

constexpr int kMissingProgramRetries = 5;
constexpr int kLockedDatabaseRetries = 10;
constexpr int kStartWaitMs = 2000;
constexpr int kKillWaitMs = 1000;
constexpr int kWriteWaitMs = 1000;
constexpr int kQuitWriteWaitMs = 250;
constexpr int kQuitFinishWaitMs = 1200;

}  // namespace ui_timing
