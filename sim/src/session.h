// One client of the library: its authorization state machine, its account (World)
// and the handlers of every request it understands. Runs only on the worker thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "control.h"
#include "journal.h"
#include "json_util.h"
#include "scenario.h"
#include "world.h"

namespace zsim {

class Service;

enum class AuthState { WaitParameters, WaitPhoneNumber, WaitCode, WaitPassword, Ready, LoggingOut, Closing, Closed };

struct Request {
    Json body;
    std::string type;
    bool has_extra = false;
    Json extra;
    int64_t delay_ms = 0;  // latency plus injected delay for everything this request causes
    FaultEffect fault;
};

class ClientSession {
public:
    ClientSession(Service& service, int client_id);
    void receive_request(const std::string& text);
    // A command from the control folder. Returns true when it applied to this client.
    Json injected_document(const Json& fields);
    // A photo whose file is a given local file, as if the peer had sent exactly those bytes;
    // null when there is no such file.
    Json injected_photo(const Json& fields);
    // A voice note whose file is a given local file, with the duration its message states.
    Json injected_voice(const Json& fields);
    bool control(const Json& cmd);

private:
    // A file of the world that is a given local file, already downloaded; 0 when there is none.
    int32_t local_file_record(const std::string& kind, const std::string& path);
    using Handler = void (ClientSession::*)(Request&);
    static const std::unordered_map<std::string, Handler>& handlers();
    static bool allowed_before_login(const std::string& type);

    // Output.
    void emit(const Request& req, const Json& update, int64_t extra_delay = 0);
    void emit_now(const Json& update, int64_t delay_ms = 0);
    void answer(Request& req, Json object);
    void fail(Request& req, int code, const std::string& message);
    void set_auth_state(const Request* req, AuthState state);
    Json auth_state_object() const;

    // Persistence.
    void record(const Json& op);
    void apply(const Json& op);

    // Lookups that answer the request with the real library's error when they fail.
    ChatRecord* need_chat(Request& req, const char* key = "chat_id");
    Json* need_message(Request& req, ChatRecord& chat, int64_t message_id);

    // Helpers shared by handlers.
    void announce_world(const Request* req);
    // `with_last_message`: the chat's last message and positions follow in their own update.
    void announce_chat(const Request* req, ChatRecord& chat, bool with_last_message = true);
    void emit_last_message(const Request* req, ChatRecord& chat, int64_t extra_delay = 0);
    void store_message(ChatRecord& chat, const Json& message, bool persist);
    Json messages_page(const ChatRecord& chat, const std::vector<int64_t>& ids, int64_t from, int32_t offset,
                       int32_t limit, bool inclusive);
    std::vector<int64_t> thread_message_ids(const ChatRecord& chat, int64_t thread_id) const;
    bool find_thread(int64_t chat_id, int64_t message_id, int64_t& thread_chat, int64_t& thread_id);
    Json build_sent_content(Request& req, const Json& input, std::string& error);
    void send_one(Request& req, ChatRecord& chat, Json content, Json reply_to, Json topic, Json forward_info,
                  bool answer_with_message, Json* pending_out);
    void finish_send(int64_t chat_id, int64_t temp_id, Json send_fail);
    void add_incoming(ChatRecord& chat, Json message, int64_t delay_ms);
    bool control_incoming_burst(const Json& cmd);
    void start_download(int32_t file_id, int64_t delay_ms);
    void download_step(int32_t file_id);
    void advance_call(int32_t call_id, const std::string& state, int64_t delay_ms);
    static void call_state_error(const Json& cmd, CallRecord& call);
    std::string group_status(const ChatRecord& chat);
    void persist_chat(const ChatRecord& chat);
    void persist_file(const FileRecord& file);
    void persist_proxies();
    void recount_unread(ChatRecord& chat);

    // Handlers: authorization and options.
    void on_get_authorization_state(Request& req);
    void on_set_parameters(Request& req);
    void on_set_phone(Request& req);
    void on_check_code(Request& req);
    void on_check_password(Request& req);
    void on_resend_code(Request& req);
    void on_log_out(Request& req);
    void on_close(Request& req);
    void on_destroy(Request& req);
    void on_set_option(Request& req);
    void on_get_option(Request& req);
    void on_set_log_verbosity(Request& req);
    void on_test_call_empty(Request& req);

    // Users, chats and history.
    void on_get_me(Request& req);
    void on_get_user(Request& req);
    void on_get_user_full_info(Request& req);
    void on_get_basic_group(Request& req);
    void on_get_supergroup(Request& req);
    void on_get_basic_group_full_info(Request& req);
    void on_get_supergroup_full_info(Request& req);
    void on_get_chats(Request& req);
    void on_load_chats(Request& req);
    void on_get_chat(Request& req);
    void on_get_chat_member(Request& req);
    void on_open_chat(Request& req);
    void on_close_chat(Request& req);
    void on_get_chat_history(Request& req);
    void on_get_message(Request& req);
    void on_get_chat_pinned_message(Request& req);
    void on_view_messages(Request& req);
    void on_get_message_thread(Request& req);
    void on_get_message_thread_history(Request& req);
    void on_search_chat_messages(Request& req);
    void on_get_message_properties(Request& req);
    void on_create_private_chat(Request& req);
    void on_search_public_chat(Request& req);
    void on_search_public_chats(Request& req);

    // Sending and message actions.
    void on_send_message(Request& req);
    void on_edit_message_text(Request& req);
    void on_forward_messages(Request& req);
    void on_delete_messages(Request& req);
    void on_add_reaction(Request& req);
    void on_remove_reaction(Request& req);
    void store_reaction_change(Request& req, ChatRecord& chat, Json& msg);
    void on_pin_message(Request& req);
    void on_unpin_message(Request& req);
    void on_set_chat_notification_settings(Request& req);
    void on_get_scope_notification_settings(Request& req);
    void on_set_scope_notification_settings(Request& req);
    void on_delete_chat_history(Request& req);
    void on_join_chat(Request& req);
    void on_leave_chat(Request& req);

    // Files, proxies and calls.
    void on_download_file(Request& req);
    void on_cancel_download(Request& req);
    void on_get_file(Request& req);
    void on_add_proxy(Request& req);
    void on_get_proxies(Request& req);
    void on_enable_proxy(Request& req);
    void on_disable_proxy(Request& req);
    void on_remove_proxy(Request& req);
    void on_ping_proxy(Request& req);
    void on_create_call(Request& req);
    void on_accept_call(Request& req);
    void on_discard_call(Request& req);

    Service& service_;
    int client_id_;
    bool started_ = false;
    AuthState state_ = AuthState::WaitParameters;
    AccountSettings account_;
    World world_;
    Journal journal_;
    bool authorized_ = false;  // persisted login
    std::string phone_;
    std::string code_type_;
    std::string next_code_type_;
    std::string database_dir_;
    std::string files_dir_;
    int32_t first_page_limit_ = 0;
    std::set<int64_t> first_page_served_;
    std::set<int64_t> announced_chats_;
    bool world_announced_ = false;
    std::map<std::string, Json> options_;
};

}  // namespace zsim
