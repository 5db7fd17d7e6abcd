// The overflow menu's "Search": the in-chat search is a part of its own, which hands the
// conversation its opener.
#include "conversation/conversation_controller.h"
#include "conversation/conversation_extras.h"

void ConversationExtras::openSearch() {
    if (m_conversation.searchOpener)
        m_conversation.searchOpener();
    else
        m_host.appendLog(QStringLiteral("ui: search: no in-chat search\n"));
}
