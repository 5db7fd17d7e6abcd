// A topic writes only its own part of the engine state: chat info, which owns none, may not
// mark a membership in the chat list's part itself; it asks the chat list.
#include "chat_list.h"

void note_member(EngineView st, std::int64_t chat_id) {
#ifdef CORVID_BUILD_FAILS_CONTROL
    set_membership(st, chat_id, true);
#else
    // the build fails on the next line
    st.chats.is_member[chat_id] = true;
#endif
}
