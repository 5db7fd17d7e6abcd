// MTProto proxy settings through ZUVov: read the state, disable, remove, test a
// candidate with a ping, or add it as the enabled proxy. Servers, ports and
// secrets are checked before any request is built; a secret never reaches a log
// (only its format and length do). No command needs the login.
#pragma once

#include <cstdint>
#include <string>

#include "command_args.h"
#include "proxies_state.h"
#include "topic_state.h"

struct TopicHooks;

// What the proxies' functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using ProxiesView = TopicState<ProxyState>;

struct ProxyCandidate {
    std::int64_t seq = 0;
    std::string server;
    std::int32_t port = 0;
    std::string secret;  // cleaned
};

enum class ProxyArgsResult { Ok, Bad };

// Checks the values of "[seq] server port secret" as the grammar read them; a line without
// seq takes the next counter value (the counter advances even when the line is then
// refused, here or by the grammar).
ProxyArgsResult read_proxy_candidate(ProxiesView st, std::int64_t seq, const std::string& server, std::int64_t port,
                                     const std::string& secret, ProxyCandidate& out);

// Spaces inside become '+', tabs and line breaks are dropped, blanks trimmed.
std::string clean_proxy_secret(const std::string& secret);

// "hex", "b64url", "b64" or "raw": what the log says instead of the secret.
std::string proxy_secret_format_label(const std::string& secret);

void run_proxy_get(ProxiesView st, const ArgsOf<Command::ProxyGet>& args);
inline constexpr auto cmd_proxy_get = &read_then_run<Command::ProxyGet, run_proxy_get>;
void run_proxy_disable(ProxiesView st, const ArgsOf<Command::ProxyDisable>& args);
inline constexpr auto cmd_proxy_disable = &read_then_run<Command::ProxyDisable, run_proxy_disable>;
void run_proxy_remove(ProxiesView st, const ArgsOf<Command::ProxyRemove>& args);
inline constexpr auto cmd_proxy_remove = &read_then_run<Command::ProxyRemove, run_proxy_remove>;
void run_proxy_test_mtproto(ProxiesView st, const ArgsOf<Command::ProxyTestMtproto>& args);
void refuse_proxy_test_mtproto(ProxiesView st, const std::string& rest, const ArgsOf<Command::ProxyTestMtproto>& read);
inline constexpr auto cmd_proxy_test_mtproto =
    &read_then_run<Command::ProxyTestMtproto, run_proxy_test_mtproto, refuse_proxy_test_mtproto>;
void run_proxy_try_mtproto(ProxiesView st, const ArgsOf<Command::ProxyTryMtproto>& args);
void refuse_proxy_try_mtproto(ProxiesView st, const std::string& rest, const ArgsOf<Command::ProxyTryMtproto>& read);
inline constexpr auto cmd_proxy_try_mtproto =
    &read_then_run<Command::ProxyTryMtproto, run_proxy_try_mtproto, refuse_proxy_try_mtproto>;

void install_proxy_hooks(TopicHooks& hooks);
