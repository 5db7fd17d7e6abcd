/*
 * Passes one request to the bound client; does nothing when unbound.
 */
#include "engine_state.h"

void td_send_request(const EngineState& st, const std::string& request) {
    if (st.host.td.td_send == nullptr) return;
    st.host.td.td_send(st.host.td_client_id, request.c_str());
}
