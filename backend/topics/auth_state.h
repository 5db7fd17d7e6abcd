// The login's state kept in EngineState: ZUVov's authorization states with their names
// (written out by auth.cpp) and the input given ahead of the state that takes it.
#pragma once

#include <string>

// Authorization states as numbered in AUTH_STATE lines and the state command.
enum AuthState : int {
    kAuthUnknown = 0,
    kAuthWaitParameters = 1,
    kAuthWaitPhoneNumber = 2,
    kAuthWaitCode = 3,
    kAuthWaitPassword = 4,
    kAuthReady = 5,
    kAuthClosing = 6,
    kAuthClosed = 7,
};

// "Unknown", "WaitZuvovParameters", ... "Closed"; "Unknown" for any other number.
const char* auth_state_name(int state);

// The login as far as it got: ZUVov's last state, the input given ahead of the
// state that takes it, and which one-time requests have gone out.
struct AuthFlow {
    int state = kAuthUnknown;
    std::string pending_phone;
    std::string pending_code;
    std::string pending_password;
    bool params_requested = false;
    bool me_requested = false;
    bool me_received = false;
    // The last "code_info" event line written: a WaitCode that repeats the state with other
    // code information (a new code by another way after "resend") is reported again.
    std::string code_info_reported;
};
