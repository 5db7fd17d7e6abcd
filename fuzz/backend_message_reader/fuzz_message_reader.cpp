#include <cstddef>
#include <cstdint>
#include <string>

#include "chat_list.h"
#include "engine_state.h"
#include "history.h"
#include "message_reader.h"
#include "service_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    EngineState st;  // fresh per input; no ZUVov bound, no events file: nothing leaves the process
    MessagePreview preview;
    parse_first_message(st, text, preview, kPreviewTextLimit);
    read_chat_fields(st, 1, text);
    handle_history_answer_at(st, text, "history:5:1:clear:0:100", 0);
    take_user_object(st, text);
    return 0;
}
