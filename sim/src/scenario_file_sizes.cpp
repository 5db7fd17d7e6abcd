// Scenario history option "document_size": every document of the chat's history
// gets that size instead of the generated small one, for large-download runs.
// Only the recorded size changes; the bytes are made at that size when the file
// "arrives".
#include "scenario.h"

namespace zsim {

void apply_document_size(World& w, int64_t chat_id, const Json& history) {
    const int64_t size = json_i64(history, "document_size", 0);
    ChatRecord* chat = w.chat(chat_id);
    if (size <= 0 || !chat) return;
    for (const auto& [id, message] : chat->messages) {
        const Json& content = message.value("content", Json::object());
        if (json_str(content, "@type") != "messageDocument") continue;
        const Json& document = content.value("document", Json::object());
        const Json& file = document.value("document", Json::object());
        if (FileRecord* record = w.file(static_cast<int32_t>(json_i64(file, "id")))) record->size = size;
    }
}

}  // namespace zsim
