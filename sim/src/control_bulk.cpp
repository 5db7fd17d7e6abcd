// Bulk control commands: many incoming messages from one command line. The
// messages are all built in one task on the worker, and the worker hands out what
// came due in one go, so their updates reach the client together and a client
// reading them sees them as fast as it can take them, not at the pace the library
// makes them.
#include "service.h"
#include "session.h"

#include <algorithm>
#include <vector>

namespace zsim {

bool ClientSession::control_incoming_burst(const Json& cmd) {
    const Json chats = cmd.value("chats", Json::array());
    const int64_t count = json_i64(cmd, "count", 0);
    if (!chats.is_array() || chats.empty() || count < 1) {
        service_.log(1, "control: incoming_burst needs \"count\" >= 1 and a list of \"chats\"");
        return false;
    }
    std::vector<int64_t> chat_ids;
    for (const Json& id : chats) {
        if (!id.is_number_integer() || !world_.chat(id.get<int64_t>())) {
            service_.log(1, "control: incoming_burst names an unknown chat: " + dump_compact(id));
            return false;
        }
        chat_ids.push_back(id.get<int64_t>());
    }
    const std::string text = json_str(cmd, "text", "Burst");
    // Every update is posted with no delay, in order, inside this one task.
    service_.post_task(std::max<int64_t>(0, json_i64(cmd, "release_ms", 0)), [this, chat_ids, count, text] {
        for (int64_t i = 0; i < count; ++i) {
            Json one = Json::object();
            one["cmd"] = "incoming_message";
            one["chat_id"] = chat_ids[static_cast<size_t>(i) % chat_ids.size()];
            one["text"] = text + " " + std::to_string(i + 1);
            if (!control(one)) return;
        }
    });
    return true;
}

}  // namespace zsim
