// Test control: fault rules and the control folder that tests drop commands into.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "json_util.h"

namespace zsim {

// What the matching fault rules do to one request.
struct FaultEffect {
    Json error;                     // answer with this error object instead
    bool drop = false;              // never answer
    int64_t delay_ms = 0;           // answer (and its updates) this much later
    int32_t short_page = -1;        // history pages hold at most this many messages
    Json send_fail;                 // a sent message fails with this error afterwards
    int64_t stop_download_at = -1;  // a download gives up at this many bytes
};

class FaultTable {
public:
    // Adds a rule written as {"request": type, "tag_prefix": "...", "times": n, "error": {...}, "drop": true,
    // "delay_ms": n, "short_page": k, "send_fail": {...}, "stop_download_at": bytes}. Returns false with a
    // reason for a bad rule.
    bool add(const Json& rule, std::string& error);
    void clear() { rules_.clear(); }
    FaultEffect match(const std::string& type, const Json& extra);
    size_t size() const { return rules_.size(); }

private:
    struct Rule {
        std::string request;
        std::string tag_prefix;
        int remaining = -1;
        FaultEffect effect;
    };
    std::vector<Rule> rules_;
};

// A folder polled by the worker. Every "*.json" file in it is read (in name order),
// each of its lines that holds a JSON object is run as one command, and then the
// file is deleted, so its disappearance tells the writer the commands were applied.
class ControlFolder {
public:
    void set_path(const std::string& path);
    bool enabled() const { return !path_.empty(); }
    void take(const std::function<void(const Json&)>& run);

private:
    std::string path_;
};

}  // namespace zsim
