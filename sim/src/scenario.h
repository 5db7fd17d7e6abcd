// Scenario files: a compact description of an account that is expanded into a World.
// Histories are generated deterministically from per-chat recipes, so a restart (or a
// second machine) sees exactly the same messages and files.
#pragma once

#include <string>

#include "json_util.h"
#include "world.h"

namespace zsim {

struct AccountSettings {
    std::string phone;  // empty: any phone number is accepted
    std::string code = "12345";
    std::string password;  // empty: no two-step password
    std::string password_hint;
    std::string code_type = "sms";
    std::string next_code_type = "call";
    int32_t code_length = 5;
    int32_t code_timeout = 60;
};

struct Scenario {
    std::string name;
    AccountSettings account;
    World world;
    Json faults = Json::array();   // fault rules active from the start (control protocol syntax)
    int32_t first_page_limit = 0;  // 0: first history pages are full
};

// Expands a scenario text. On failure returns false and sets `error`.
bool build_scenario(const std::string& text, Scenario& out, std::string& error);
// The scenario named by ZUVOV_SIM_SCENARIO, or the built-in demo account.
bool load_configured_scenario(Scenario& out, std::string& error);

// The history option "document_size": the chat's documents get that many bytes.
void apply_document_size(World& w, int64_t chat_id, const Json& history);

// Built-in copies of sim/scenarios/*.json, compiled in so the library works anywhere.
extern const char* const kDemoScenario;
extern const char* const kPasswordScenario;
extern const char* const kBenchScenario;

}  // namespace zsim
