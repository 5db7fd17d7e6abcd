/*
 * Fills the shared TopicHooks by calling each subsystem's install function once, in a fixed order
 * from login to the memory probe. It pulls in every topic's header, so a new subsystem needs its
 * header included and one call added in the body.
 */
#include "install_topics.h"

#include "auth.h"
#include "calls.h"
#include "chat_actions.h"
#include "chat_info.h"
#include "chat_list.h"
#include "chat_updates.h"
#include "files.h"
#include "history.h"
#include "hub_decisions.h"
#include "memtest.h"
#include "message_actions.h"
#include "message_updates.h"
#include "proxies.h"
#include "search.h"
#include "sending.h"
#include "threads_pins.h"
#include "topic_hooks.h"
#include "user_hooks.h"

// Each subsystem adds one line here when its handlers exist, e.g.
//   install_login_hooks(hooks);
void install_topic_hooks(TopicHooks& hooks) {
    install_login_hooks(hooks);
    install_user_hooks(hooks);
    install_chat_list_hooks(hooks);
    install_chat_update_hooks(hooks);
    install_history_hooks(hooks);
    install_hub_hooks(hooks);
    install_message_update_hooks(hooks);
    install_sending_hooks(hooks);
    install_chat_action_hooks(hooks);
    install_thread_pin_hooks(hooks);
    install_message_action_hooks(hooks);
    install_chat_info_hooks(hooks);
    install_file_hooks(hooks);
    install_search_hooks(hooks);
    install_call_hooks(hooks);
    install_proxy_hooks(hooks);
    // The memory probe from backend/process is installed alongside the topics, which makes memtest
    // an ordinary command.
    install_memtest_hooks(hooks);
}
