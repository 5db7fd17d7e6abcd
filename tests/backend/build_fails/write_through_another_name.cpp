// Another name for another topic's part is as read-only as the part: a reference the
// threads' code binds to the history's part cannot write it.
#include "history.h"

void open_thread(EngineView st, std::int64_t thread_chat_id) {
    auto& pages = st.history;
#ifdef CORVID_BUILD_FAILS_CONTROL
    if (pages.open_chat_id != thread_chat_id) note_open_chat(st, thread_chat_id);
#else
    // the build fails on the next line
    pages.open_chat_id = thread_chat_id;
#endif
}
