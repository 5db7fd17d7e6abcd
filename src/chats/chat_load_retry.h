#pragma once
// How long the chat list waits before it asks again for a load that failed: the wait grows
// with each failure in a row (2 s, 4 s, 8 s, ...) up to a minute, so a library in trouble is
// not flooded while a passing fault is over within seconds.

// The wait before the next try after `failuresInARow` failed loads (1 or more), in ms.
int chatListRetryDelayMs(int failuresInARow);

// From this many failures in a row the user is told that the chat list cannot be loaded.
constexpr int kChatListFailuresToTell = 2;
