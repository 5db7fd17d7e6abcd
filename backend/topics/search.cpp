/*
 * Runs three kinds of search (public chats on the server, one chat's messages holding a text, one
 * chat's shared photos, videos, files or links) and turns their answers into begin, item and end
 * events. Each command sends one tagged request, and the tag carries the request id, plus the chat
 * and kind where needed, so the answer handlers can rebuild that context. A public search fans out
 * into one getChat request per found chat. SearchState counts how many chats are still due and
 * holds a deadline for each search. The last arrival, an error or the timeout step removes both
 * entries and emits the single end event.
 */
#include "search.h"

#include "chat_list.h"
#include "dispatch.h"
#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "message_events.h"
#include "link_scan.h"
#include "message_reader.h"
#include "mono_clock.h"
#include "output_channels.h"
#include "request_tags.h"
#include "service_texts.h"
#include "td_requests.h"
#include "text_cut.h"
#include "topic_hooks.h"

namespace {

// Caps the chat ids read from one public-search answer; further ids get no getChat request.
constexpr std::size_t kMaxPublicChats = 120;
// At most this many items are emitted from one in-chat search answer, whatever the answer holds.
constexpr std::uint32_t kMaxChatSearchItems = 100;
constexpr std::uint32_t kMaxSharedItems = 120;
// Byte caps for a shared link's text and URL, applied by cut_text_to_bytes before they go into an
// event.
constexpr std::size_t kMaxLinkTextBytes = 256;
constexpr std::size_t kMaxLinkUrlBytes = 320;
constexpr std::int32_t kDefaultLimit = 60;

// The paging arguments shared by the in-chat and shared-media searches, kept in range.
void page_from_and_limit(std::int64_t from_arg, std::int64_t limit_arg, std::int64_t& from, std::int32_t& limit) {
    // A negative start becomes 0, and the limit is clamped to 1..100: from -5 gives 0, limit 0
    // gives 1, limit 250 gives 100.
    from = from_arg < 0 ? 0 : from_arg;
    limit = static_cast<std::int32_t>(limit_arg < 1 ? 1 : (limit_arg > 100 ? 100 : limit_arg));
}

std::string make_search_chat_messages(std::int64_t chat_id, const std::string& query, std::int64_t from,
                                      std::int32_t limit, const char* filter) {
    // The query goes through json_quoted, so quotes or backslashes in user text cannot break the
    // request JSON. The filter name is pasted in raw, so callers pass only fixed filter names.
    return "{\"@type\":\"searchChatMessages\",\"chat_id\":" + num(chat_id) +
           ",\"topic_id\":null,\"query\":" + json_quoted(query) +
           ",\"sender_id\":null,\"from_message_id\":" + num(from) + ",\"offset\":0,\"limit\":" + num(limit) +
           ",\"filter\":{\"@type\":\"" + filter + "\"}}";
}

// Maps a lowercased kind to its search filter. nullptr marks an unknown kind, which
// check_shared64_kind refuses before run_shared64 uses the filter.
const char* shared_filter(const std::string& kind) {
    if (kind == "photo") return "searchMessagesFilterPhoto";
    if (kind == "video") return "searchMessagesFilterVideo";
    if (kind == "file") return "searchMessagesFilterDocument";
    if (kind == "link") return "searchMessagesFilterUrl";
    return nullptr;
}

void emit_search_end(std::int64_t req, const char* error = nullptr) {
    EventLine ev(Event::SearchEnd);
    ev.i64(EventMember::Req, req);
    if (error) ev.str(EventMember::Error, error);
    emit_event(ev);
}

// Clears both maps for the request id, so later getChat answers or errors for it find nothing to
// count down and cannot end it a second time.
void forget_search(SearchView st, std::int64_t req) {
    st.search.pending_chats.erase(req);
    st.search.pending_deadline_ms.erase(req);
}

// One chat of a public search arrived (or failed): count it; the last one ends it.
void count_down_search(SearchView st, std::int64_t req) {
    // An unknown id means the search has already ended, by timeout, server error or reuse of the
    // id, so nothing is counted or emitted.
    auto it = st.search.pending_chats.find(req);
    if (it == st.search.pending_chats.end()) return;
    // The count is never taken below zero, and the end event is emitted once, when it reaches
    // zero.
    if (it->second > 0) --it->second;
    if (it->second <= 0) {
        forget_search(st, req);
        emit_search_end(req);
    }
}

// ---- found messages ----

// The message's own content object: a reply header may carry the content of a
// replied-to message of another chat ahead of it.
std::string own_content_of(const std::string& seg) {
    // Both markers include the opening brace, so the raw object is extracted starting at that
    // brace (marker size minus one).
    static const std::string kReply = "\"reply_to\":{";
    static const std::string kContent = "\"content\":{";
    std::size_t from = 0;
    std::size_t r = seg.find(kReply);
    if (r != std::string::npos) {
        const std::string raw = extract_json_object_raw_at(seg, r + kReply.size() - 1);
        // Searching resumes just past the reply header's object. Given
        // {"reply_to":{..."content":{A}},"content":{B}}, the result is B, not A.
        if (!raw.empty()) from = r + kReply.size() - 1 + raw.size();
    }
    std::size_t p = seg.find(kContent, from);
    // If no content follows the reply header, the search falls back to the whole segment. An empty
    // result means no content object was found.
    if (p == std::string::npos && from != 0) p = seg.find(kContent);
    return p == std::string::npos ? "" : extract_json_object_raw_at(seg, p + kContent.size() - 1);
}

std::string content_type_of(const std::string& content) {
    static const std::string kHead = "{\"@type\":\"";
    // Only content that begins exactly with {"@type":" yields a type: {"@type":"messagePhoto",...
    // gives messagePhoto. Any other start gives an empty string.
    if (content.compare(0, kHead.size(), kHead) != 0) return "";
    std::size_t q = content.find('"', kHead.size());
    return q == std::string::npos ? "" : content.substr(kHead.size(), q - kHead.size());
}

// Reads the JSON string after the first occurrence of the marker only. A missing marker or a
// string that fails to parse gives an empty string.
std::string string_after(const std::string& text, const std::string& marker) {
    std::size_t p = text.find(marker);
    std::string out;
    if (p == std::string::npos || !extract_json_string_from_pos(text, p + marker.size(), out)) return "";
    return out;
}

// The message's own text or caption; the preview text when it has none.
std::string own_text(SearchView st, std::int64_t chat_id, std::int64_t message_id, const std::string& content_type,
                     const std::string& content, const std::string& seg) {
    // A text message's own text is its first formattedText; any other content's text is its
    // caption. A caption-less media message falls back to the preview text.
    std::string text =
        string_after(content, content_type == "messageText" ? "\"@type\":\"formattedText\",\"text\":\""
                                                            : "\"caption\":{\"@type\":\"formattedText\",\"text\":\"");
    if (text.empty()) text = format_message_preview_and_track(st, chat_id, message_id, content_type, seg);
    return text;
}

struct Segment {
    std::string text;  // the segment's raw text
    std::int64_t id = 0;
};

// Walks the message segments of a found-messages answer.
class SegmentWalker {
public:
    // Keeps a reference, not a copy, so the walker must not outlive the answer string it walks.
    explicit SegmentWalker(const std::string& json) : json_(json) {}
    bool next(Segment& s) {
        std::size_t begin = 0, end = 0;
        std::int64_t id = 0;
        // Each call resumes at the previous segment's end, so segments come out in answer order,
        // each one once. The walker returns false when no further segment is found.
        if (!find_message_segment(json_, pos_, begin, end, id)) return false;
        s.text = json_.substr(begin, end - begin);
        s.id = id;
        pos_ = end;
        return true;
    }

private:
    const std::string& json_;
    std::size_t pos_ = 0;
};

std::string link_url(const std::string& content, const std::string& full_text) {
    std::string url = string_after(content, "\"@type\":\"textEntityTypeTextUrl\",\"url\":\"");
    // A text-URL entity is used only if it contains "://" and passes the scheme check. Otherwise
    // the first plain URL in the message text is used. The result is cut to 320 bytes either way.
    if (url.find("://") == std::string::npos || !is_allowed_link_scheme(url)) url = find_plain_url(full_text);
    cut_text_to_bytes(url, kMaxLinkUrlBytes);
    return url;
}

// Adds the kind's members of one shared item (after "outgoing"); false to skip it,
// with nothing added.
bool shared_members(SearchView st, const std::string& kind, std::int64_t chat_id, const Segment& seg,
                    const std::string& content, const std::string& content_type, EventLine& out) {
    if (kind == "photo") {
        std::int64_t id = 0;
        std::int32_t w = 0, h = 0;
        // A photo without a usable best file id is skipped. Width and height are added only when
        // positive.
        if (!extract_message_photo_best_file(content, id, w, h) || id < 1) return false;
        out.i64(EventMember::MediaFileId, id);
        if (w >= 1) out.i64(EventMember::W, w);
        if (h >= 1) out.i64(EventMember::H, h);
        return true;
    }
    if (kind == "video") {
        std::int64_t id = 0, thumb = 0;
        std::int32_t d = 0, w = 0, h = 0;
        // When the content is not a video, or carries no file id, everything is reset so a partial
        // read adds nothing. A document of video type is tried instead, with only its file id and
        // thumbnail. Duration and size stay unset.
        if (!extract_message_video_file(content, id, thumb, d, w, h) || id < 1) {
            id = thumb = 0;
            d = w = h = 0;
            std::int64_t size = 0;
            std::string name;
            if (is_message_document_video(content) && extract_message_document_file(content, id, size, name)) {
                thumb = extract_message_document_thumbnail_file_id(content);
            }
        }
        // After both tries, the item is skipped without a file id. Members are added only on
        // success, so a skipped item never reaches the event with partial media members.
        if (id < 1) return false;
        out.i64(EventMember::MediaFileId, id);
        if (thumb >= 1) out.i64(EventMember::MediaThumbFileId, thumb);
        if (w >= 1) out.i64(EventMember::W, w);
        if (h >= 1) out.i64(EventMember::H, h);
        if (d >= 1) out.i64(EventMember::Duration, d);
        return true;
    }
    if (kind == "file") {
        std::int64_t id = 0, size = 0;
        std::string name;
        if (!extract_message_document_file(content, id, size, name) || id < 1) return false;
        out.i64(EventMember::MediaFileId, id);
        if (size >= 1) out.i64(EventMember::Size, size);
        if (!name.empty()) out.str(EventMember::Name, name);
        return true;
    }
    // link
    std::string text = own_text(st, chat_id, seg.id, content_type, content, seg.text);
    const std::string url = link_url(content, text);
    if (url.empty()) return false;
    cut_text_to_bytes(text, kMaxLinkTextBytes);
    if (!text.empty()) out.str(EventMember::Text, text);
    out.str(EventMember::Url, url);
    return true;
}

struct SharedTag {
    std::int64_t req = 0;
    std::int64_t chat_id = 0;
    std::string kind;
};

// The tag fields are request id, chat id and kind. Any fields after the third are joined back with
// ':', so a kind holding colons is rebuilt whole, then trimmed and lowercased. Example: 7, 42,
// Photo gives req 7, chat 42, kind "photo".
SharedTag read_shared_tag(const std::string& tag) {
    SharedTag t;
    std::vector<std::string> f = tag_fields(Tag::Shared, tag);
    t.req = request_tag_number(f, 0);
    t.chat_id = request_tag_number(f, 1);
    if (f.size() >= 3) {
        std::string kind = f[2];
        for (std::size_t i = 3; i < f.size(); ++i) kind += ":" + f[i];
        t.kind = to_lower_ascii(trim(kind));
    }
    return t;
}

// Callers pass total and next already clamped to zero or more. The error member is added only when
// error is non-null.
void emit_shared_end(const SharedTag& t, std::uint32_t count, std::int64_t total, std::int64_t next,
                     const std::string* error) {
    EventLine ev(Event::SharedEnd);
    ev.i64(EventMember::Req, t.req)
        .i64(EventMember::ChatId, t.chat_id)
        .str(EventMember::Kind, t.kind)
        .i64(EventMember::Count, count)
        .i64(EventMember::TotalCount, total)
        .i64(EventMember::NextFromMessageId, next);
    if (error) ev.str(EventMember::Error, *error);
    emit_event(ev);
}

}  // namespace

// ---- commands ----

void run_search_server64(SearchView st, const ArgsOf<Command::SearchServer64>& args) {
    // An empty query after trimming is refused before any event or request, so no begin is left
    // without an end.
    const std::int64_t req = COMMAND_ARG(args, "req_id");
    const std::string query = trim(COMMAND_ARG(args, "base64_utf8_query"));
    if (query.empty()) {
        print_line("ERR search_server64 empty_query");
        return;
    }
    // Leftover state under a reused request id is cleared, so an old countdown or deadline cannot
    // end this search.
    forget_search(st, req);
    emit_event(EventLine(Event::SearchBegin).i64(EventMember::Req, req));
    td_send_request(st, json_add_extra("{\"@type\":\"searchPublicChats\",\"query\":" + json_quoted(query) + "}",
                                       make_tag(Tag::SearchServer, req)));
    print_line("OK search_server64");
    dbg("SEND searchPublicChats");
}

void run_chat_search64(SearchView st, const ArgsOf<Command::ChatSearch64>& args) {
    const std::int64_t req = COMMAND_ARG(args, "req_id"), chat_id = COMMAND_ARG(args, "chat_id");
    std::int64_t from = 0;
    std::int32_t limit = kDefaultLimit;
    // from and limit are always overwritten here, so their initial values do not reach the
    // request.
    page_from_and_limit(COMMAND_ARG(args, "from_message_id"), COMMAND_ARG(args, "limit"), from, limit);
    const std::string query = trim(COMMAND_ARG(args, "base64_utf8_query"));
    if (query.empty()) {
        print_line("ERR chat_search64 empty_query");
        return;
    }
    emit_event(EventLine(Event::ChatSearchBegin).i64(EventMember::Req, req).i64(EventMember::ChatId, chat_id));
    td_send_request(st,
                    json_add_extra(make_search_chat_messages(chat_id, query, from, limit, "searchMessagesFilterEmpty"),
                                   make_tag(Tag::ChatSearch, req, chat_id)));
    print_line("OK chat_search64");
    dbg("SEND searchChatMessages (chat_search)");
}

// Answered ahead of the login gate, per the header. It only validates the kind; run_shared64
// repeats the same lowercase mapping to get the filter.
bool check_shared64_kind(SearchView, const std::string&, const ArgsOf<Command::Shared64>& args) {
    if (shared_filter(to_lower_ascii(COMMAND_ARG(args, "kind"))) != nullptr) return true;
    print_line("ERR shared64 bad_kind");
    return false;
}

void run_shared64(SearchView st, const ArgsOf<Command::Shared64>& args) {
    const std::int64_t req = COMMAND_ARG(args, "req_id"), chat_id = COMMAND_ARG(args, "chat_id");
    // The lowercased kind is stored in the tag, so the answer handlers see the same spelling that
    // shared_filter accepted.
    const std::string kind = to_lower_ascii(COMMAND_ARG(args, "kind"));
    const char* filter = shared_filter(kind);
    std::int64_t from = 0;
    std::int32_t limit = kDefaultLimit;
    page_from_and_limit(COMMAND_ARG(args, "from_message_id"), COMMAND_ARG(args, "limit"), from, limit);
    emit_event(EventLine(Event::SharedBegin)
                   .i64(EventMember::Req, req)
                   .i64(EventMember::ChatId, chat_id)
                   .str(EventMember::Kind, kind)
                   .i64(EventMember::FromMessageId, from)
                   .i64(EventMember::Limit, limit));
    // An empty query with a media or URL filter lists all of the chat's shared items of that kind.
    td_send_request(st, json_add_extra(make_search_chat_messages(chat_id, "", from, limit, filter),
                                       make_tag(Tag::Shared, req, chat_id, kind)));
    print_line("OK shared64");
    dbg("SEND searchChatMessages (shared)");
}

// ---- answers ----

void handle_search_server_answer(SearchView st, const std::string& json, const std::string& tag) {
    std::int64_t req = 0;
    // A tag without a positive number is dropped with no event, since no interface request could
    // be matched to it.
    if (!parse_i64(tag_rest(Tag::SearchServer, tag), req) || req < 1) return;
    const std::vector<std::int64_t> ids = extract_json_int64_array_field(json, "chat_ids", kMaxPublicChats);
    // With no chats found the search ends at once, and no pending state is created.
    if (ids.empty()) {
        emit_search_end(req);
        return;
    }
    // The count starts at the number of ids and loses one for each zero id, which gets no request.
    // Example: ids 5, 0, 7 give count 2 and two getChat requests, and their two answers or errors
    // end the search.
    std::int32_t& count = st.search.pending_chats[req];
    count = static_cast<std::int32_t>(ids.size());
    // The deadline is set before any request goes out, so even a search whose answers never come
    // ends after kSearchChatsTimeoutMs.
    st.search.pending_deadline_ms[req] = mono_ms() + kSearchChatsTimeoutMs;
    for (std::size_t idx = 0; idx < ids.size(); ++idx) {
        if (ids[idx] == 0) {
            if (count > 0) --count;
            continue;
        }
        // The tag carries the id's position in the answer and the id itself, so each chat event
        // keeps the server's order in idx.
        td_send_request(st, json_add_extra(make_get_chat(ids[idx]), make_tag(Tag::SearchChat, req, idx, ids[idx])));
    }
    // Reached when every id was zero: nothing is awaited, so the search ends here.
    if (count <= 0) {
        forget_search(st, req);
        emit_search_end(req);
    }
}

void handle_search_chat_answer(SearchView st, const std::string& json, const std::string& tag) {
    const std::vector<std::string> f = tag_fields(Tag::SearchChat, tag);
    const std::int64_t req = request_tag_number(f, 0);
    if (req < 1) return;
    const std::int64_t idx = request_tag_number(f, 1);
    // The tag's chat id is a fallback. A non-zero id read from the answer's chat object takes its
    // place.
    std::int64_t chat_id = request_tag_number(f, 2);
    const std::int64_t own_id = extract_chat_id_from_chat_object(json);
    if (own_id != 0) chat_id = own_id;
    // Title and photo are read from the text returned by chat_text_without_last_message, not from
    // the full answer.
    const std::string own = chat_text_without_last_message(json);
    const std::string title = extract_json_string_field(own, "title");
    const std::int64_t photo = extract_chat_photo_small_file_id(own);
    EventLine ev(Event::SearchChat);
    ev.i64(EventMember::Req, req).i64(EventMember::Idx, idx).i64(EventMember::Id, chat_id);
    if (!title.empty()) ev.str(EventMember::Title, title);
    ev.str(EventMember::ChatType, parse_chat_type(own));
    if (photo >= 1) ev.i64(EventMember::PhotoSmallId, photo);
    emit_event(ev);
    // The event is emitted even for a search that has already ended; count_down_search then does
    // nothing.
    count_down_search(st, req);
}

void handle_chat_search_answer(SearchView st, const std::string& json, const std::string& tag) {
    const std::vector<std::string> f = tag_fields(Tag::ChatSearch, tag);
    const std::int64_t req = request_tag_number(f, 0);
    const std::int64_t chat_id = request_tag_number(f, 1);
    SegmentWalker walker(json);
    Segment seg;
    std::uint32_t count = 0;
    // Stops after 100 items or at the last segment, whichever comes first.
    while (count < kMaxChatSearchItems && walker.next(seg)) {
        const std::string content = own_content_of(seg.text);
        const std::string type = content_type_of(content);
        std::string text = own_text(st, chat_id, seg.id, type, content, seg.text);
        std::string name;
        // For documents, audio, video and animations, a file name that is found replaces the text
        // or caption.
        if (type == "messageDocument") {
            std::int64_t file_id = 0, size = 0;
            extract_message_document_file(content, file_id, size, name);
        } else if (type == "messageAudio" || type == "messageVideo" || type == "messageAnimation") {
            name = string_after(content, "\"file_name\":\"");
        }
        if (!name.empty()) text = name;
        // The outgoing flag is a plain substring test on the raw segment text.
        const bool outgoing = seg.text.find("\"is_outgoing\":true") != std::string::npos;
        const std::int64_t date = extract_json_int_field(seg.text, "date");
        EventLine ev(Event::ChatSearchItem);
        ev.i64(EventMember::Req, req)
            .i64(EventMember::ChatId, chat_id)
            .i64(EventMember::Idx, count)
            .i64(EventMember::Id, seg.id)
            .boolean(EventMember::Outgoing, outgoing);
        if (date >= 1) ev.i64(EventMember::Date, date);
        if (!type.empty()) ev.str(EventMember::ContentType, type);
        if (!text.empty()) ev.str(EventMember::Text, text);
        emit_event(ev);
        ++count;
    }
    // Passes the emitted count and the answer's total_count to emit_message_list_end, which writes
    // the end event.
    emit_message_list_end(EventLine(Event::ChatSearchEnd).i64(EventMember::Req, req).i64(EventMember::ChatId, chat_id),
                          "CHAT_SEARCH chat_id=" + num(chat_id) + " req=" + num(req), count,
                          extract_json_int_field(json, "total_count"));
}

void handle_shared_answer(SearchView st, const std::string& json, const std::string& tag) {
    const SharedTag t = read_shared_tag(tag);
    // A tag that cannot be read whole is dropped with no end event, since its begin cannot be
    // matched.
    if (t.req < 1 || t.chat_id == 0 || t.kind.empty()) return;
    SegmentWalker walker(json);
    Segment seg;
    std::uint32_t count = 0;
    // The loop stops at the first segment with an id below 1, as well as at the cap or the last
    // segment.
    while (count < kMaxSharedItems && walker.next(seg) && seg.id >= 1) {
        const std::string content = own_content_of(seg.text);
        const std::string type = content_type_of(content);
        const std::int64_t date = extract_json_int_field(seg.text, "date");
        const bool outgoing = seg.text.find("\"is_outgoing\":true") != std::string::npos;
        EventLine ev(Event::SharedItem);
        ev.i64(EventMember::Req, t.req)
            .i64(EventMember::ChatId, t.chat_id)
            .str(EventMember::Kind, t.kind)
            .i64(EventMember::Idx, count)
            .i64(EventMember::Id, seg.id);
        if (date >= 1) ev.i64(EventMember::Date, date);
        if (outgoing) ev.boolean(EventMember::Outgoing, true);
        // A skipped item emits nothing and does not advance count, so idx stays dense across
        // emitted items.
        if (!shared_members(st, t.kind, t.chat_id, seg, content, type, ev)) continue;
        emit_event(ev);
        ++count;
    }
    const std::int64_t total = extract_json_int_field(json, "total_count");
    const std::int64_t next = extract_json_int_field(json, "next_from_message_id");
    // Negative or missing total and next values are clamped to 0 in the end event.
    emit_shared_end(t, count, total < 0 ? 0 : total, next < 0 ? 0 : next, nullptr);
}

void handle_search_error(SearchView st, const std::string& json, const std::string& tag) {
    const TdErrorFields e = read_td_error(json);
    // In-chat search errors give an ActionError and, when the request id is valid, an end event
    // with count 0, so the interface leaves its loading state.
    if (tag_is(Tag::ChatSearch, tag)) {
        const std::vector<std::string> f = tag_fields(Tag::ChatSearch, tag);
        const std::int64_t req = request_tag_number(f, 0);
        const std::int64_t chat_id = request_tag_number(f, 1);
        emit_event(EventLine(Event::ActionError)
                       .str(EventMember::Action, "chat_search")
                       .i64(EventMember::ChatId, chat_id)
                       .error(e.code, e.message));
        if (req >= 1)
            emit_event(EventLine(Event::ChatSearchEnd)
                           .i64(EventMember::Req, req)
                           .i64(EventMember::ChatId, chat_id)
                           .i64(EventMember::Count, 0));
        dbg("TD_ERROR searchChatMessages (chat_search)");
    } else if (tag_is(Tag::SearchServer, tag)) {
        // The public search's own request failed, so no getChat was sent, and the search ends
        // outright.
        const std::int64_t req = tag_single_number(Tag::SearchServer, tag);
        emit_event(EventLine(Event::ActionError)
                       .str(EventMember::Action, "search")
                       .i64(EventMember::ChatId, 0)
                       .error(e.code, e.message));
        if (req >= 1) {
            forget_search(st, req);
            emit_search_end(req);
        }
        dbg("TD_ERROR searchChatsOnServer");
    } else if (tag_is(Tag::SearchChat, tag)) {
        const std::int64_t req = request_tag_number(tag_fields(Tag::SearchChat, tag), 0);
        // A failed getChat counts as an arrival, so the remaining chats can still end the search.
        if (req >= 1) count_down_search(st, req);
        dbg("TD_ERROR getChat (search)");
    }
}

void handle_shared_error(SearchView, const std::string& json, const std::string& tag) {
    handle_generic_td_error(json);
    const SharedTag t = read_shared_tag(tag);
    if (t.req < 1 || t.chat_id == 0 || t.kind.empty()) return;
    // The page still ends, so the interface does not stay in its loading state.
    std::string message = read_td_error(json).message;
    // The end event always carries a non-empty error, "error" when the answer gave no message.
    if (message.empty()) message = "error";
    emit_shared_end(t, 0, 0, 0, &message);
}

void run_search_timeout_step_at(SearchView st, std::int64_t now_ms) {
    if (st.search.pending_deadline_ms.empty()) return;
    // Expired ids are collected first and erased afterwards, because forget_search erases from the
    // map being iterated.
    std::vector<std::int64_t> expired;
    for (const auto& [req, deadline] : st.search.pending_deadline_ms) {
        // The deadline is inclusive: a search started at t with deadline t+15000 ends at the step
        // where now is t+15000.
        if (now_ms >= deadline) expired.push_back(req);
    }
    for (std::int64_t req : expired) {
        forget_search(st, req);
        emit_search_end(req, "timeout");
        dbg("SEARCH_TIMEOUT req=" + num(req));
    }
}

namespace {
void run_search_timeout_step(SearchView st) {
    // mono_ms is read only when some public search is pending.
    if (!st.search.pending_deadline_ms.empty()) run_search_timeout_step_at(st, mono_ms());
}
}  // namespace

// Shared64 alone gets a usage answerer, the reading that runs check_shared64_kind. The timeout
// step is installed as a pass hook around run_search_timeout_step.
void install_search_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::SearchServer64, cmd_search_server64);
    hooks.set_command(Command::ChatSearch64, cmd_chat_search64);
    hooks.set_command(Command::Shared64, cmd_shared64, &Shared64Reading::answer_usage);
    hooks.set_route<handle_search_server_answer>(Route::SearchServerChats);
    hooks.set_route<handle_search_chat_answer>(Route::SearchChat);
    hooks.set_route<handle_chat_search_answer>(Route::ChatSearch);
    hooks.set_route<handle_shared_answer>(Route::Shared);
    hooks.set_route<handle_search_error>(Route::ErrorSearch);
    hooks.set_route<handle_shared_error>(Route::ErrorShared);
    hooks.search_timeout_step = &pass_step_hook<run_search_timeout_step>;
}
