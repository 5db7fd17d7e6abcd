/*
 * Turns JSON fault rules into a table that requests consult, and drains a folder of queued test
 * commands. add checks and normalises one rule, then appends it. match folds every rule that fits
 * a request type and string tag into one FaultEffect and uses up counted rules. take reads the
 * folder's files in name order, hands each object line to the caller, and only then deletes the
 * file.
 */
#include "control.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zsim {

bool FaultTable::add(const Json& rule_json, std::string& error) {
    if (!rule_json.is_object()) {
        error = "fault rule is not an object";
        return false;
    }
    Rule rule;
    rule.request = json_str(rule_json, "request");
    rule.tag_prefix = json_str(rule_json, "tag_prefix");
    // A rule must narrow by request type, by tag prefix or by both; one with neither is refused.
    if (rule.request.empty() && rule.tag_prefix.empty()) {
        error = "fault rule needs \"request\" or \"tag_prefix\"";
        return false;
    }
    // Absent "times" gives -1. match only counts down a positive value, so -1, 0 or any negative
    // never runs out.
    rule.remaining = static_cast<int>(json_i64(rule_json, "times", -1));
    if (rule_json.contains("error")) {
        const Json& e = rule_json["error"];
        Json err = Json::object();
        err["@type"] = "error";
        // The defaults apply even when "error" is not an object: "error": true yields code 400 and
        // "Bad Request".
        err["code"] = static_cast<int32_t>(json_i64(e, "code", 400));
        err["message"] = json_str(e, "message", "Bad Request");
        rule.effect.error = err;
    }
    rule.effect.drop = json_bool(rule_json, "drop", false);
    rule.effect.delay_ms = std::max<int64_t>(0, json_i64(rule_json, "delay_ms", 0));
    rule.effect.short_page = static_cast<int32_t>(json_i64(rule_json, "short_page", -1));
    if (rule_json.contains("send_fail")) {
        const Json& e = rule_json["send_fail"];
        Json err = Json::object();
        err["@type"] = "error";
        err["code"] = static_cast<int32_t>(json_i64(e, "code", 400));
        err["message"] = json_str(e, "message", "Message sending failed");
        rule.effect.send_fail = err;
    }
    // Anything below -1 is pulled up to -1, which means off.
    rule.effect.stop_download_at = std::max<int64_t>(-1, json_i64(rule_json, "stop_download_at", -1));
    // Every stored rule therefore changes something; a rule with only "times" or only filters is
    // refused.
    if (rule.effect.error.is_null() && !rule.effect.drop && rule.effect.delay_ms == 0 && rule.effect.short_page < 0 &&
        rule.effect.send_fail.is_null() && rule.effect.stop_download_at < 0) {
        error = "fault rule has no effect";
        return false;
    }
    rules_.push_back(std::move(rule));
    return true;
}

FaultEffect FaultTable::match(const std::string& type, const Json& extra) {
    FaultEffect total;
    // A non-string extra becomes an empty tag, which only rules with an empty tag_prefix accept.
    std::string tag = extra.is_string() ? extra.get<std::string>() : std::string();
    for (auto it = rules_.begin(); it != rules_.end();) {
        bool type_ok = it->request.empty() || it->request == type;
        // rfind anchored at 0 is a starts-with test: tag "upload_7" fits prefix "upload".
        bool tag_ok = it->tag_prefix.empty() || tag.rfind(it->tag_prefix, 0) == 0;
        if (!type_ok || !tag_ok) {
            ++it;
            continue;
        }
        const FaultEffect& e = it->effect;
        // The first matching error and send_fail win, delays add up (100 and 250 give 350), and
        // later short_page and stop_download_at values override earlier ones.
        if (total.error.is_null()) total.error = e.error;
        if (total.send_fail.is_null()) total.send_fail = e.send_fail;
        total.drop = total.drop || e.drop;
        total.delay_ms += e.delay_ms;
        if (e.short_page >= 0) total.short_page = e.short_page;
        if (e.stop_download_at >= 0) total.stop_download_at = e.stop_download_at;
        // With "times": 2 the rule applies twice and is erased on the second match; erase returns
        // the next iterator, so no rule is skipped.
        if (it->remaining > 0 && --it->remaining == 0) {
            it = rules_.erase(it);
        } else {
            ++it;
        }
    }
    return total;
}

void ControlFolder::set_path(const std::string& path) {
    path_ = path;
    // Creates the folder with owner-only permissions; an existing folder is left as it is.
    if (!path_.empty()) mkdir(path_.c_str(), 0700);
}

void ControlFolder::take(const std::function<void(const Json&)>& run) {
    if (path_.empty()) return;
    DIR* dir = opendir(path_.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Skips hidden names, which also covers "." and "..".
        if (name.empty() || name[0] == '.') continue;
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        names.push_back(name);
    }
    closedir(dir);
    // Byte order, so "001.json" runs before "002.json", but "10.json" runs before "9.json".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string full = path_ + "/" + name;
        std::ifstream in(full);
        std::stringstream ss;
        ss << in.rdbuf();
        in.close();
        std::string line;
        while (std::getline(ss, line)) {
            // Parsing does not throw: a broken line is skipped and the lines after it still run.
            Json cmd = Json::parse(line, nullptr, false);
            if (!cmd.is_discarded() && cmd.is_object()) run(cmd);
        }
        // Deleted only now: a writer that sees the file gone knows its commands ran.
        unlink(full.c_str());
    }
}

}  // namespace zsim
