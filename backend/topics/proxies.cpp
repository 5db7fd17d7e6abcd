/*
 * Builds ZUVov proxy requests from parsed command lines and turns their tagged responses into
 * events. Each command checks its arguments, sends one tagged request, prints an OK or ERR line
 * and logs only the secret's format and length. The two candidate commands share run_candidate and
 * refuse_candidate, and their tag carries the line's seq so on_ping_seconds, on_try_added and the
 * error handlers can report it. The only state written is ProxyState::seq_counter, which numbers
 * lines given without a seq. install_proxy_hooks binds the commands and the response routes.
 */
#include "proxies.h"

#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "text_cut.h"
#include "output_channels.h"
#include "request_tags.h"
#include "td_requests.h"
#include "topic_hooks.h"

namespace {

// Passed as the limit when reading the "proxies" array of a getProxies answer.
constexpr std::size_t kMaxProxies = 512;
constexpr std::size_t kErrorLogBytes = 160;

bool has_control_or_blank(const std::string& s) {
    for (unsigned char c : s) {
        // Space counts too, and so do every control byte and DEL. Bytes 0x80 and above pass, so
        // UTF-8 text is not refused here.
        if (c <= 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::string proxy_object(const ProxyCandidate& p) {
    return "{\"@type\":\"proxy\",\"server\":" + json_quoted(p.server) + ",\"port\":" + num(p.port) +
           ",\"type\":{\"@type\":\"proxyTypeMtproto\",\"secret\":" + json_quoted(p.secret) + "}}";
}

std::string error_for_log(const std::string& message) {
    std::string cut = message;
    // The "..." is added only when cut_text_to_bytes reports that it shortened the text.
    if (cut_text_to_bytes(cut, kErrorLogBytes)) cut += "...";
    return cut;
}

// proxy_test_mtproto and proxy_try_mtproto read the same grammar: C is one of them.
template <Command C>
std::string candidate_word() {
    return std::string(corvid::command_word(C));
}

// A line with a word before the server, the sequence number, that is no number of 1 or
// more; any other refusal is plain.
template <Command C>
void refuse_candidate(ProxiesView st, const ArgsOf<C>& read) {
    print_line("ERR bad_proxy_args");
    if (COMMAND_ARG_FAILED(read, "seq")) {
        dbg("ERR " + candidate_word<C>() + " bad args (unexpected extra token)");
        return;
    }
    // A line without a sequence number takes the next one, refused or not.
    if (COMMAND_ARG(read, "seq") == 0) ++st.proxies.seq_counter;
    dbg("ERR " + candidate_word<C>() + " bad args");
}

template <Command C>
void run_candidate(ProxiesView st, const ArgsOf<C>& args) {
    // Fixed per instantiation: ProxyTryMtproto sends addProxy with enable true, and the test
    // command sends pingProxy.
    const bool trial = C == Command::ProxyTryMtproto;
    ProxyCandidate p;
    // On a refusal, out.seq has already been assigned and the counter may have advanced.
    if (read_proxy_candidate(st, COMMAND_ARG(args, "seq"), COMMAND_ARG(args, "server"), COMMAND_ARG(args, "port"),
                             COMMAND_ARG(args, "secret"), p) != ProxyArgsResult::Ok) {
        print_line("ERR bad_proxy_args");
        dbg("ERR " + candidate_word<C>() + " bad args");
        return;
    }
    const std::string proxy = proxy_object(p);
    // The log names only the secret's format label and byte length, for example "secret=hex:32".
    const std::string detail = " seq=" + num(p.seq) + " server=" + p.server + " port=" + num(p.port) +
                               " secret=" + proxy_secret_format_label(p.secret) + ":" +
                               num(static_cast<std::int64_t>(p.secret.size()));
    if (trial) {
        // The seq travels in the tag, and the answer's handler reads it back with
        // tag_single_number.
        td_send_request(st, json_add_extra("{\"@type\":\"addProxy\",\"proxy\":" + proxy + ",\"enable\":true}",
                                           make_tag(Tag::ProxyTry, p.seq)));
        print_line("OK proxy_try_mtproto");
        dbg("SEND addProxy(mtproto)" + detail + " enable=1");
    } else {
        td_send_request(
            st, json_add_extra("{\"@type\":\"pingProxy\",\"proxy\":" + proxy + "}", make_tag(Tag::ProxyPing, p.seq)));
        print_line("OK proxy_test_mtproto");
        dbg("SEND pingProxy(mtproto)" + detail);
    }
}

}  // namespace

std::string clean_proxy_secret(const std::string& secret) {
    std::string out;
    // Trims first so outer blanks are not turned into '+'. "ab cd" becomes "ab+cd", restoring the
    // base64 '+' that URL decoding turns into a space.
    for (char c : trim(secret)) {
        if (c == ' ') {
            out.push_back('+');
        } else if (c != '\t' && c != '\n' && c != '\r') {
            out.push_back(c);
        }
    }
    return trim(out);
}

std::string proxy_secret_format_label(const std::string& secret) {
    // Checked in this order: a secret with both '-' and '+' is labelled b64url, and one that
    // is_hex_string_even accepts is hex before any punctuation test.
    if (is_hex_string_even(secret)) return "hex";
    if (secret.find_first_of("-_") != std::string::npos) return "b64url";
    if (secret.find_first_of("+/=") != std::string::npos) return "b64";
    return "raw";
}

ProxyArgsResult read_proxy_candidate(ProxiesView st, std::int64_t seq, const std::string& server, std::int64_t port,
                                     const std::string& secret, ProxyCandidate& out) {
    // The seq is assigned before any check, so the counter advances even when the values are
    // refused below.
    out.seq = seq != 0 ? seq : ++st.proxies.seq_counter;
    if (port < 1 || port > 65535) return ProxyArgsResult::Bad;
    // Outside text: nothing that could split a request or a log line gets through.
    if (has_control_or_blank(server)) return ProxyArgsResult::Bad;
    out.secret = clean_proxy_secret(secret);
    // Checked after cleaning, which has already turned spaces into '+' and dropped tabs and line
    // breaks. Any other control byte still refuses the secret, as does an empty result.
    if (out.secret.empty() || has_control_or_blank(out.secret)) return ProxyArgsResult::Bad;
    // server and port are written only on success.
    out.server = server;
    out.port = static_cast<std::int32_t>(port);
    return ProxyArgsResult::Ok;
}

void run_proxy_get(ProxiesView st, const ArgsOf<Command::ProxyGet>&) {
    td_send_request(st, json_add_extra("{\"@type\":\"getProxies\"}", tag_text(Tag::ProxyGet)));
    print_line("OK proxy_get");
    dbg("SEND getProxies");
}

void run_proxy_disable(ProxiesView st, const ArgsOf<Command::ProxyDisable>&) {
    td_send_request(st, json_add_extra("{\"@type\":\"disableProxy\"}", tag_text(Tag::ProxyDisable)));
    print_line("OK proxy_disable");
    dbg("SEND disableProxy");
}

void run_proxy_remove(ProxiesView st, const ArgsOf<Command::ProxyRemove>& args) {
    const std::int64_t id = COMMAND_ARG(args, "proxy_id");
    td_send_request(
        st, json_add_extra("{\"@type\":\"removeProxy\",\"proxy_id\":" + num(id) + "}", make_tag(Tag::ProxyRemove, id)));
    print_line("OK proxy_remove");
    dbg("SEND removeProxy proxy_id=" + num(id));
}

void run_proxy_test_mtproto(ProxiesView st, const ArgsOf<Command::ProxyTestMtproto>& args) { run_candidate(st, args); }
void run_proxy_try_mtproto(ProxiesView st, const ArgsOf<Command::ProxyTryMtproto>& args) { run_candidate(st, args); }
void refuse_proxy_test_mtproto(ProxiesView st, const std::string&, const ArgsOf<Command::ProxyTestMtproto>& read) {
    refuse_candidate(st, read);
}
void refuse_proxy_try_mtproto(ProxiesView st, const std::string&, const ArgsOf<Command::ProxyTryMtproto>& read) {
    refuse_candidate(st, read);
}

namespace {

void on_proxy_state(ProxiesView, const std::string& json, const std::string&) {
    // At most kMaxProxies entries are read, and count reports how many were read.
    const std::vector<std::string> proxies = extract_json_object_array_field_raw(json, "proxies", kMaxProxies);
    bool enabled = false;
    extract_json_bool_field(json, "is_enabled", enabled);
    std::int64_t id = 0, port = 0;
    std::string server;
    for (const std::string& p : proxies) {
        bool on = false;
        // The first entry with is_enabled true supplies the active id, server and port, and marks
        // the state enabled even if the top-level flag was false or absent.
        if (!extract_json_bool_field(p, "is_enabled", on) || !on) continue;
        id = extract_json_int_field(p, "id");
        server = extract_json_string_field(p, "server");
        port = extract_json_int_field(p, "port");
        enabled = true;
        break;
    }
    EventLine ev(Event::ProxyState);
    ev.boolean(EventMember::Enabled, enabled).i64(EventMember::Count, static_cast<std::int64_t>(proxies.size()));
    // The id is sent only when 1 or more, and the server only together with a port of 1 or more.
    if (id >= 1) ev.i64(EventMember::ProxyId, id);
    if (!server.empty() && port >= 1) ev.str(EventMember::Server, server).i64(EventMember::Port, port);
    emit_event(ev);
    dbg("TD_OK getProxies enabled=" + std::string(enabled ? "1" : "0") + " count=" +
        num(static_cast<std::int64_t>(proxies.size())) + " active=" + server + ":" + num(port < 0 ? 0 : port));
}

void on_proxy_state_error(ProxiesView, const std::string& json, const std::string&) {
    const TdErrorFields e = read_td_error(json);
    emit_event(EventLine(Event::ProxyStateError).error(e.code, e.message));
    dbg("TD_ERROR getProxies code=" + num(e.code) + " msg=" + e.message);
}

void on_ping_seconds(ProxiesView, const std::string&, const std::string& tag) {
    // The answer's body is not read; only the seq from the tag is reported.
    const std::int64_t seq = tag_single_number(Tag::ProxyPing, tag);
    emit_event(EventLine(Event::ProxyTestOk).i64(EventMember::Seq, seq));
    dbg("TD_OK pingProxy seq=" + num(seq));
}

void on_try_added(ProxiesView, const std::string& json, const std::string& tag) {
    const std::int64_t seq = tag_single_number(Tag::ProxyTry, tag);
    std::int64_t id = extract_json_int_field(json, "id");
    // A missing or negative id is reported as 0.
    if (id < 0) id = 0;
    emit_event(EventLine(Event::ProxyTryAdded).i64(EventMember::Seq, seq).i64(EventMember::ProxyId, id));
    dbg("TD_OK proxyTry seq=" + num(seq) + " proxy_id=" + num(id));
}

void on_candidate_error(Event event, const char* log_name, Tag kind, const std::string& json, const std::string& tag) {
    const std::int64_t seq = tag_single_number(kind, tag);
    const TdErrorFields e = read_td_error(json);
    // The event carries the full error message, while the log gets it cut to kErrorLogBytes.
    emit_event(EventLine(event).i64(EventMember::Seq, seq).error(e.code, e.message));
    dbg(std::string("TD_ERROR ") + log_name + " seq=" + num(seq) + " code=" + num(e.code) +
        " msg=" + error_for_log(e.message));
}

void on_ping_error(ProxiesView, const std::string& json, const std::string& tag) {
    on_candidate_error(Event::ProxyTestError, "pingProxy", Tag::ProxyPing, json, tag);
}

void on_try_error(ProxiesView, const std::string& json, const std::string& tag) {
    on_candidate_error(Event::ProxyTryError, "proxyTry", Tag::ProxyTry, json, tag);
}

}  // namespace

// Each candidate command uses read_then_run with its refuse function, so grammar failures pass
// through refuse_candidate.
void install_proxy_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::ProxyGet, cmd_proxy_get);
    hooks.set_command(Command::ProxyDisable, cmd_proxy_disable);
    hooks.set_command(Command::ProxyRemove, cmd_proxy_remove);
    hooks.set_command(Command::ProxyTestMtproto, cmd_proxy_test_mtproto);
    hooks.set_command(Command::ProxyTryMtproto, cmd_proxy_try_mtproto);
    hooks.set_route<on_proxy_state>(Route::ProxyState);
    hooks.set_route<on_proxy_state_error>(Route::ErrorProxyGet);
    hooks.set_route<on_ping_seconds>(Route::ProxyPingSeconds);
    hooks.set_route<on_try_added>(Route::ProxyTryAdded);
    hooks.set_route<on_ping_error>(Route::ErrorProxyPing);
    hooks.set_route<on_try_error>(Route::ErrorProxyTry);
}
