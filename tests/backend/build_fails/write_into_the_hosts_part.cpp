// The host's parts (the command input, the output, the settings, the ZUVov binding) are
// read-only to the topics: the login asks the host to end the loop.
#include "auth.h"

void on_closed(AuthView st) {
#ifdef CORVID_BUILD_FAILS_CONTROL
    end_loop_after_this_pass(st);
#else
    // the build fails on the next line
    st.input.keep_running = false;
#endif
}
