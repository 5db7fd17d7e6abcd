// A write into another topic's part through a helper that takes it by non-const reference
// (the chat list bumping the history's page generation) does not build; the history's own
// function does the same for it.
#include "chat_list.h"
#include "history.h"

namespace {

void bump(HistoryState& history) { ++history.gen; }

}  // namespace

void next_page(ChatListView st) {
#ifdef CORVID_BUILD_FAILS_CONTROL
    (void)next_history_gen(st);
    (void)&bump;
#else
    // the build fails on the next line
    bump(st.history);
#endif
}
