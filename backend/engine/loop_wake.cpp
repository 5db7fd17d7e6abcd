/*
 * Builds the tagged no-op wake request and recognises its answer: an ok or error object whose
 * @extra carries the same tag.
 */
#include "loop_wake.h"

#include "json_text.h"
#include "td_requests.h"

std::string loop_wake_request() { return json_add_extra("{\"@type\":\"testCallEmpty\"}", kLoopWakeTag); }

bool is_loop_wake_answer(std::string_view object) {
    const bool answer =
        json_starts_with(object, "{\"@type\":\"ok\"") || json_starts_with(object, "{\"@type\":\"error\"");
    return answer && json_has_extra(object, kLoopWakeTag);
}
