/*
 * Names the authorization state codes for status text, and sends request text to the client, doing
 * nothing before td_send is bound.
 */
#include "engine_state.h"

const char* auth_state_name(int state) {
    switch (state) {
        case kAuthWaitParameters:
            return "WaitZuvovParameters";
        case kAuthWaitPhoneNumber:
            return "WaitPhoneNumber";
        case kAuthWaitCode:
            return "WaitCode";
        case kAuthWaitPassword:
            return "WaitPassword";
        case kAuthReady:
            return "Ready";
        case kAuthClosing:
            return "Closing";
        case kAuthClosed:
            return "Closed";
        default:
            // Any code outside the known set maps to "Unknown".
            return "Unknown";
    }
}

void td_send_request(EngineState& st, const std::string& request) {
    if (st.td.td_send == nullptr) return;
    st.td.td_send(st.td_client_id, request.c_str());
}
