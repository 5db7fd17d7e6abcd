// A topic's view converts only to a view that writes no more: the chat list's view cannot
// become the Hub's.
#include "chat_list.h"
#include "hub_decisions.h"

void settle(ChatListView st, std::int64_t chat_id) {
#ifdef CORVID_BUILD_FAILS_CONTROL
    settle_hub_notifications_of_chat(st, chat_id);
#else
    // the build fails on the next line
    HubView hub = st;
    hub.hub.pending.clear();
    (void)chat_id;
#endif
}
