#pragma once
// "hub_open.env" in the application data folder tells the interface what to open after the
// user taps a notification: HUB_OPEN, HUB_CHAT_ID, HUB_MESSAGE_ID, HUB_TS_MS, HUB_REASON, one
// KEY=VALUE line each, rewritten whole (mode 0600) before every post.
#include <cstdint>
#include <string>

namespace corvid::service {

std::string hub_open_request_text(const std::string &open, int64_t chatId, int64_t messageId, const std::string &reason,
                                  int64_t nowMs);

// Returns false when the file could not be written (the caller posts all the same).
bool write_hub_open_request(const std::string &path, const std::string &open, int64_t chatId, int64_t messageId,
                            const std::string &reason, int64_t nowMs);

}  // namespace corvid::service
