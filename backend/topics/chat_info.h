// Chat and user information for the interface's info pages and link handling:
// chat_info (the chat, then the user, basic group or supergroup behind it and its
// full information, each answer one partial "chat_info" event that the interface
// merges by key), user_info, open_user_chat and resolve.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_args.h"
#include "topic_state.h"

struct TopicHooks;

// The emoji of a chat's "available_reactions" object: each "reactionTypeEmoji"'s
// emoji once, in first-seen order, empty ones dropped; at most 64 are looked at.
// `all` is true for "chatAvailableReactionsAll".
void read_available_reactions(const std::string& raw, bool& all, std::vector<std::string>& emoji);

// The text of a user's bio or a group's description: a formattedText's "text",
// or the value itself when it is a plain string.
std::string read_about_text(const std::string& json, const char* member);

// A public user name as typed or taken from a link: trimmed, one leading '@'
// removed, cut at the first blank. "" when nothing is left.
std::string clean_public_username(const std::string& arg);

// Only the characters public user names are made of (letters, digits, '_'),
// at most 64 bytes; anything else never reaches a request.
bool is_valid_public_username(const std::string& name);

void run_chat_info(EngineView st, const ArgsOf<Command::ChatInfo>& args);
inline constexpr auto cmd_chat_info = &read_then_run<Command::ChatInfo, run_chat_info>;
void run_user_info(EngineView st, const ArgsOf<Command::UserInfo>& args);
inline constexpr auto cmd_user_info = &read_then_run<Command::UserInfo, run_user_info>;
void run_open_user_chat(EngineView st, const ArgsOf<Command::OpenUserChat>& args);
inline constexpr auto cmd_open_user_chat = &read_then_run<Command::OpenUserChat, run_open_user_chat>;
void run_resolve(EngineView st, const ArgsOf<Command::Resolve>& args);
inline constexpr auto cmd_resolve = &read_then_run<Command::Resolve, run_resolve>;

void install_chat_info_hooks(TopicHooks& hooks);
