/*
 * Builds a simulated world from a scenario's JSON text: account settings, users, chats with their
 * group records, generated message histories, default mute times, proxies and faults.
 * build_scenario reads users before chats, so private chats can take a peer's name and photo. Each
 * chat yields a ChatRecipe. Channels are then linked to their discussion chats, and a Generator
 * runs over every recipe in three passes: generate builds histories and channel comments, finish
 * sets read marks and pins, and apply_document_size runs last. Every history is packed at the end.
 * load_configured_scenario chooses the scenario text from an environment variable, as a built-in
 * text or a file path.
 */
#include "scenario.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "media_files.h"
#include "tl_objects.h"
#include "voice_files.h"

namespace zsim {

namespace {

// splitmix64: small, fast and the same everywhere, which is all the histories need.
struct Rng {
    uint64_t state;
    // The seed is spread over the whole state, so nearby seeds such as neighbouring chat ids still
    // give unrelated streams.
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Returns a value in [0, n). For n == 0 it returns 0 instead of taking a remainder by zero.
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
};

// Supergroup and channel chat ids lie below this base. Group 7 gets chat id -1000000000007, while
// basic group 7 gets -7.
constexpr int64_t kSupergroupChatBase = INT64_C(-1000000000000);
// The largest int32_t value, stored as a chat's mute time when the scenario marks the chat as
// muted.
constexpr int32_t kMutedForever = 2147483647;

// Text the generator draws from. read_pools leaves none of the four lists empty, so picking an
// index with Rng::below on them never has to handle size zero.
struct TextPools {
    std::vector<std::string> phrases;
    std::vector<std::string> urls;
    std::vector<std::pair<std::string, std::string>> text_links;
    std::vector<std::string> reactions;
};

// Each pool is read from the scenario's top-level key of the same name. Entries that are not
// strings are skipped, and a pool that ends up empty gets a built-in default.
TextPools read_pools(const Json& s) {
    TextPools p;
    if (s.contains("phrases") && s["phrases"].is_array()) {
        for (const auto& v : s["phrases"]) {
            if (v.is_string()) p.phrases.push_back(v.get<std::string>());
        }
    }
    if (p.phrases.empty()) p.phrases = {"Hello", "How are you?", "See you soon"};
    if (s.contains("urls") && s["urls"].is_array()) {
        for (const auto& v : s["urls"]) {
            if (v.is_string()) p.urls.push_back(v.get<std::string>());
        }
    }
    if (p.urls.empty()) p.urls = {"https://example.org/"};
    if (s.contains("text_links") && s["text_links"].is_array()) {
        // Entries are not type-checked here: json_str takes each pair's "text" and "url".
        for (const auto& v : s["text_links"]) p.text_links.emplace_back(json_str(v, "text"), json_str(v, "url"));
    }
    if (p.text_links.empty()) p.text_links.emplace_back("the article", "https://example.org/article");
    if (s.contains("reactions") && s["reactions"].is_array()) {
        for (const auto& v : s["reactions"]) {
            if (v.is_string()) p.reactions.push_back(v.get<std::string>());
        }
    }
    if (p.reactions.empty()) p.reactions = {"\xF0\x9F\x91\x8D", "\xE2\x9D\xA4"};
    return p;
}

// The file's size comes from its kind and seed, so the same seed gives the same size.
int32_t add_generated_file(World& w, const std::string& kind, const std::string& name, uint32_t seed) {
    return w.add_file(kind, name, generated_file_size(kind, seed), seed);
}

// A document's file name and MIME type, taken from the table below for generated document
// messages.
struct DocumentKind {
    const char* name;
    const char* mime;
};
const DocumentKind kDocuments[] = {
    {"report.pdf", "application/pdf"}, {"notes.txt", "text/plain"},        {"slides.pdf", "application/pdf"},
    {"budget.csv", "text/csv"},        {"archive.zip", "application/zip"}, {"readme.md", "text/markdown"},
};

// Per-chat input kept between the generate, finish and document-size passes. index is the chat's
// position in the scenario and staggers the dates. pins holds history indexes, where a negative
// index counts back from the newest.
struct ChatRecipe {
    int64_t chat_id = 0;
    int index = 0;
    Json history;
    int64_t discussion_chat_id = 0;
    int32_t unread = 0;
    Json pins = Json::array();
};

// Fills chat histories in the World it refers to. It holds references, so the world and the pools
// must outlive it.
class Generator {
public:
    Generator(World& world, const TextPools& pools, int64_t end_date) : w_(world), pools_(pools), end_date_(end_date) {}

    void generate(const ChatRecipe& recipe);
    void finish(const ChatRecipe& recipe);

private:
    std::string phrase(Rng& rng) { return pools_.phrases[rng.below(static_cast<uint32_t>(pools_.phrases.size()))]; }
    Json make_content(const std::string& kind, Rng& rng, ChatRecord& chat, int64_t sender, int64_t prev_id);
    std::string pick_kind(const Json& mix, Rng& rng, bool group);
    Json reactions_for(ChatRecord& chat, Rng& rng);
    void add_comments(const ChatRecord& channel, int64_t post_id, Rng& rng, int per_post, ChatRecord& discussion);
    void add_far_replies(ChatRecord& chat, const Json& history);

    World& w_;
    const TextPools& pools_;
    int64_t end_date_;
};

// Picks a content kind by weight. Example with the default mix in a group: the weights total 100
// plus 2 for "service", which is 102. A roll of 72 passes "text" (70), leaving 2, which is below
// "link" (6), so the result is "link".
std::string Generator::pick_kind(const Json& mix, Rng& rng, bool group) {
    static const std::vector<std::pair<std::string, int>> kDefaultMix = {
        {"text", 70}, {"link", 6},       {"text_url", 3}, {"photo", 8}, {"video", 3},
        {"voice", 4}, {"video_note", 2}, {"document", 3}, {"audio", 1}};
    std::vector<std::pair<std::string, int>> weights;
    if (mix.is_object()) {
        for (const auto& [k, v] : mix.items()) {
            if (v.is_number_integer() && v.get<int>() > 0) weights.emplace_back(k, v.get<int>());
        }
    }
    // A custom mix replaces the defaults entirely and gets no implicit "service" entry. Channels
    // never get one either, since group is false for them.
    if (weights.empty()) {
        weights = kDefaultMix;
        if (group) weights.emplace_back("service", 2);
    }
    int total = 0;
    for (const auto& [k, v] : weights) total += v;
    // Only positive weights were kept, so total is at least 1.
    int roll = static_cast<int>(rng.below(static_cast<uint32_t>(total)));
    for (const auto& [k, v] : weights) {
        if (roll < v) return k;
        roll -= v;
    }
    return "text";
}

// Builds one message content of the given kind and registers any files it needs in the world. An
// unknown kind, or "service" in a private or secret chat, falls through to plain text.
Json Generator::make_content(const std::string& kind, Rng& rng, ChatRecord& chat, int64_t sender, int64_t prev_id) {
    // These draws happen before the kind is checked, so every call consumes the stream the same
    // way. Adding, removing or reordering any rng call here changes every later message in the
    // chat.
    uint32_t seed = static_cast<uint32_t>(rng.next());
    // The id the next registered file will get, used only to make this message's file names and
    // audio title distinct.
    std::string tag = std::to_string(w_.next_file_id);
    if (kind == "link") {
        std::string text = phrase(rng) + " " + pools_.urls[rng.below(static_cast<uint32_t>(pools_.urls.size()))];
        return content_text(text, url_entities(text));
    }
    if (kind == "text_url") {
        const auto& link = pools_.text_links[rng.below(static_cast<uint32_t>(pools_.text_links.size()))];
        std::string text = "Have a look at " + link.first;
        Json type = simple_object("textEntityTypeTextUrl");
        type["url"] = link.second;
        Json entities = Json::array({text_entity(utf16_length("Have a look at "), utf16_length(link.first), type)});
        return content_text(text, entities);
    }
    if (kind == "photo") {
        int32_t small = add_generated_file(w_, "thumb", "photo_" + tag + "_m.png", seed);
        int32_t big = add_generated_file(w_, "photo", "photo_" + tag + ".png", seed);
        return content_photo(w_, small, big, rng.below(3) == 0 ? phrase(rng) : "");
    }
    if (kind == "video") {
        int32_t thumb = add_generated_file(w_, "thumb", "video_" + tag + "_thumb.png", seed);
        int32_t file = add_generated_file(w_, "video", "clip_" + tag + ".mp4", seed);
        return content_video(w_, file, thumb, 5 + static_cast<int32_t>(rng.below(120)),
                             rng.below(2) ? phrase(rng) : "");
    }
    if (kind == "voice") {
        int32_t file = add_generated_file(w_, "voice", "voice_" + tag + ".oga", seed);
        const int32_t duration = 2 + static_cast<int32_t>(rng.below(58));
        // The voice file plays for as long as its message says.
        if (FileRecord* record = w_.file(file)) record->size = voice_file_size(duration);
        return content_voice(file, duration, "");
    }
    if (kind == "video_note") {
        int32_t thumb = add_generated_file(w_, "thumb", "round_" + tag + "_thumb.png", seed);
        int32_t file = add_generated_file(w_, "video_note", "round_" + tag + ".mp4", seed);
        return content_video_note(file, thumb, 3 + static_cast<int32_t>(rng.below(27)), 240);
    }
    if (kind == "document") {
        const DocumentKind& d = kDocuments[rng.below(sizeof(kDocuments) / sizeof(kDocuments[0]))];
        int32_t file = add_generated_file(w_, "document", d.name, seed);
        return content_document(w_, file, d.mime, rng.below(3) == 0 ? phrase(rng) : "");
    }
    if (kind == "audio") {
        int32_t file = add_generated_file(w_, "audio", "track_" + tag + ".mp3", seed);
        return content_audio(w_, file, 90 + static_cast<int32_t>(rng.below(200)), "Track " + tag, "The Simulators");
    }
    // Service events name another group member than the sender, or the current user when there is
    // none.
    if (kind == "service" && chat.kind != "private" && chat.kind != "secret") {
        GroupRecord* g = w_.group_of(chat);
        std::vector<int64_t> others;
        if (g) {
            for (int64_t m : g->members) {
                if (m != sender) others.push_back(m);
            }
        }
        int64_t other = others.empty() ? w_.me : others[rng.below(static_cast<uint32_t>(others.size()))];
        switch (rng.below(5)) {
            case 0: {
                Json c = simple_object("messageChatAddMembers");
                c["member_user_ids"] = Json::array({other});
                return c;
            }
            case 1:
                return simple_object("messageChatJoinByLink");
            case 2: {
                Json c = simple_object("messageChatDeleteMember");
                c["user_id"] = other;
                return c;
            }
            case 3: {
                Json c = simple_object("messageChatChangeTitle");
                c["title"] = chat.title;
                return c;
            }
            // A pin event points at the previous message, so the first message in a history gets a
            // join event instead.
            default:
                if (prev_id != 0) {
                    Json c = simple_object("messagePinMessage");
                    c["message_id"] = prev_id;
                    return c;
                }
                return simple_object("messageChatJoinByLink");
        }
    }
    // Also reached for plain "text". One time in six, a second phrase is appended.
    std::string text = phrase(rng);
    if (rng.below(6) == 0) text += " " + phrase(rng);
    return content_text(text, url_entities(text));
}

// Gives one or two reactions, consecutive in the pool from a random start and wrapping around.
// Each has a count from 1 to 5, and the flag is set one time in four. The chat's own reaction list
// is used when it has one.
Json Generator::reactions_for(ChatRecord& chat, Rng& rng) {
    const std::vector<std::string>& pool = chat.reactions.empty() ? pools_.reactions : chat.reactions;
    Json list = Json::array();
    uint32_t n = 1 + rng.below(2);
    uint32_t start = rng.below(static_cast<uint32_t>(pool.size()));
    for (uint32_t k = 0; k < n && k < pool.size(); ++k) {
        const std::string& emoji = pool[(start + k) % pool.size()];
        list.push_back(message_reaction(emoji, 1 + static_cast<int32_t>(rng.below(5)), rng.below(4) == 0));
    }
    return message_reactions(list);
}

// Forwards a channel post into the discussion chat as a thread root, adds 1 to per_post replies
// under it, and records the count and the last reply id on the post. The post must already be in
// the channel's history.
void Generator::add_comments(const ChatRecord& channel, int64_t post_id, Rng& rng, int per_post,
                             ChatRecord& discussion) {
    const Json& post = channel.messages.at(post_id);
    // The root is dated one second after the post, and the k-th reply is 10·k seconds after the
    // root.
    int32_t date = static_cast<int32_t>(json_i64(post, "date")) + 1;
    int64_t root_id = w_.next_message_id(discussion);

    Json origin = simple_object("messageOriginChannel");
    origin["chat_id"] = channel.id;
    origin["message_id"] = post_id;
    origin["author_signature"] = "";
    Json forward = simple_object("messageForwardInfo");
    forward["origin"] = origin;
    forward["date"] = date - 1;
    forward["source"] = nullptr;
    forward["public_service_announcement_type"] = "";

    // For example, per_post 4 gives 1 to 4 replies. With root id R they take ids R + step up to R
    // + comments·step, and the last of these is stored as last_comment.
    int comments = 1 + static_cast<int>(rng.below(static_cast<uint32_t>(per_post)));
    int64_t last_comment = root_id + comments * kMessageIdStep;

    MessageSpec root;
    root.id = root_id;
    root.chat_id = discussion.id;
    root.sender_id = sender_chat(channel.id);
    root.date = date;
    root.forward_info = forward;
    root.interaction_info = interaction_info(0, 0, reply_info(comments, last_comment), nullptr);
    root.content = post["content"];
    // Comments are stored packed as they are made, so a large discussion chat does not stay
    // expanded.
    discussion.messages.put_packed(root_id, message_object(root));

    GroupRecord* g = w_.group_of(discussion);
    Json topic = simple_object("messageTopicThread");
    topic["message_thread_id"] = root_id;
    for (int k = 1; k <= comments; ++k) {
        MessageSpec m;
        m.id = root_id + k * kMessageIdStep;
        m.chat_id = discussion.id;
        int64_t author =
            (g && !g->members.empty()) ? g->members[rng.below(static_cast<uint32_t>(g->members.size()))] : w_.me;
        m.sender_id = sender_user(author);
        m.is_outgoing = author == w_.me;
        m.date = date + 10 * k;
        Json reply = simple_object("messageReplyToMessage");
        reply["chat_id"] = discussion.id;
        reply["message_id"] = root_id;
        reply["quote"] = nullptr;
        reply["checklist_task_id"] = 0;
        reply["origin"] = nullptr;
        reply["origin_send_date"] = 0;
        reply["content"] = nullptr;
        m.reply_to = reply;
        m.topic_id = topic;
        std::string text = phrase(rng);
        m.content = content_text(text, url_entities(text));
        discussion.messages.put_packed(m.id, message_object(m));
    }
    // The non-const at takes the channel's own copy of the map and expands the post, so the reply
    // count is written into the stored message.
    Json& stored_post = const_cast<ChatRecord&>(channel).messages.at(post_id);
    Json info = stored_post["interaction_info"];
    if (!info.is_object()) info = interaction_info(0, 0, nullptr, nullptr);
    info["reply_info"] = reply_info(comments, last_comment);
    stored_post["interaction_info"] = info;
}

// "far_replies": [[from, to], ...] makes the message at index `from` reply to the one at
// `to` (indexes into the history, negative from the newest), for replies whose target lies
// pages back. Service messages and indexes outside the history are passed over.
void Generator::add_far_replies(ChatRecord& chat, const Json& history) {
    // The lookup below maps a history index to a message id, with 0 meaning out of range. Index -1
    // is the newest message, and -ids.size() is the oldest.
    if (!history.contains("far_replies") || !history["far_replies"].is_array()) return;
    const std::vector<int64_t> ids = chat.messages.ids();
    const auto at = [&ids](const Json& index) -> int64_t {
        if (!index.is_number_integer()) return 0;
        int64_t i = index.get<int64_t>();
        if (i < 0) i += static_cast<int64_t>(ids.size());
        return i >= 0 && i < static_cast<int64_t>(ids.size()) ? ids[static_cast<size_t>(i)] : 0;
    };
    for (const auto& pair : history["far_replies"]) {
        if (!pair.is_array() || pair.size() != 2) continue;
        const int64_t from = at(pair[0]), to = at(pair[1]);
        // Only replies to older messages are made. For example, [5, 5] or [3, 7] are skipped.
        if (from == 0 || to == 0 || to >= from) continue;
        // operator[] expands just this message. The final pack() in generate turns it back into
        // text.
        Json& message = chat.messages[from];
        const std::string type = json_str(message["content"], "@type");
        if (type.rfind("messageChat", 0) == 0 || type == "messagePinMessage") continue;
        Json reply = simple_object("messageReplyToMessage");
        reply["chat_id"] = chat.id;
        reply["message_id"] = to;
        reply["quote"] = nullptr;
        reply["checklist_task_id"] = 0;
        reply["origin"] = nullptr;
        reply["origin_send_date"] = 0;
        reply["content"] = nullptr;
        message["reply_to"] = reply;
    }
}

// Generates a chat's history from its recipe's "history" object. Nothing is made without a
// positive "count". Message ids are (i+1)·kMessageIdStep, oldest first, and every message is
// stored packed.
void Generator::generate(const ChatRecipe& recipe) {
    ChatRecord* chat = w_.chat(recipe.chat_id);
    if (!chat) return;
    const Json& h = recipe.history;
    int count = static_cast<int>(json_i64(h, "count", 0));
    if (count <= 0) return;
    // The stream depends only on the chat id and the history's seed (1 by default), so two chats
    // with the same seed still differ.
    Rng rng(static_cast<uint64_t>(chat->id) ^ static_cast<uint64_t>(json_i64(h, "seed", 1)));
    bool is_group = chat->kind == "basic" || chat->kind == "supergroup";
    bool is_channel = chat->kind == "channel";
    GroupRecord* g = w_.group_of(*chat);
    bool may_post = g && (g->status == "creator" || g->status == "administrator");
    // The default outgoing percentage is 100 in a channel where the user is creator or
    // administrator, 0 in other channels, 15 in groups and 40 in private or secret chats.
    int outgoing_pct =
        static_cast<int>(json_i64(h, "outgoing", is_channel ? (may_post ? 100 : 0) : (is_group ? 15 : 40)));
    int reply_every = static_cast<int>(json_i64(h, "reply_every", 0));
    int forward_every = static_cast<int>(json_i64(h, "forward_every", 0));
    int reaction_every = static_cast<int>(json_i64(h, "reaction_every", 0));
    // The newest `unread` messages are forced to be incoming, so finish can count them as unread.
    int unread = std::min(recipe.unread, count);

    // Dates walk backwards from the chat's last activity.
    std::vector<int32_t> dates(static_cast<size_t>(count));
    // For example, chat index 1 and a roll of 100 give the newest message end_date − 2500. Each
    // older message is then 90 to 5489 seconds earlier.
    int64_t t = end_date_ - recipe.index * 2400 - static_cast<int64_t>(rng.below(600));
    for (int i = count - 1; i >= 0; --i) {
        dates[static_cast<size_t>(i)] = static_cast<int32_t>(t);
        t -= 90 + rng.below(5400);
    }

    std::vector<int64_t> others;
    if (chat->kind == "private" || chat->kind == "secret") {
        others.push_back(chat->user_id);
    } else if (g) {
        for (int64_t m : g->members) {
            if (m != w_.me) others.push_back(m);
        }
    }
    // Without anyone else, messages that are not outgoing are attributed to the current user.
    if (others.empty()) others.push_back(w_.me);

    int64_t prev_id = 0;
    for (int i = 0; i < count; ++i) {
        MessageSpec m;
        m.id = static_cast<int64_t>(i + 1) * kMessageIdStep;
        m.chat_id = chat->id;
        m.date = dates[static_cast<size_t>(i)];
        bool forced_incoming = i >= count - unread;
        bool outgoing = !forced_incoming && static_cast<int>(rng.below(100)) < outgoing_pct;
        int64_t author = outgoing ? w_.me : others[rng.below(static_cast<uint32_t>(others.size()))];
        if (is_channel) {
            m.sender_id = sender_chat(chat->id);
            m.is_channel_post = true;
            // Channel posts are outgoing only where the user may post, and never among the
            // forced-unread messages.
            m.is_outgoing = may_post && !forced_incoming;
        } else {
            m.sender_id = sender_user(author);
            m.is_outgoing = outgoing;
        }
        // One pick_kind call per message, even when the mix is absent, keeps the stream position
        // independent of the scenario.
        std::string kind = pick_kind(h.contains("mix") ? h["mix"] : Json(), rng, is_group);
        m.content = make_content(kind, rng, *chat, author, prev_id);
        // Service messages are given no reply, forward or reactions below.
        bool service = json_str(m.content, "@type").rfind("messageChat", 0) == 0 ||
                       json_str(m.content, "@type") == "messagePinMessage";
        if (!service && reply_every > 0 && i > 0 && i % reply_every == 0) {
            // For example, at i = 4 the message replies to one of the previous four (indexes 0 to
            // 3). The reach is capped at 20 messages back.
            int back = 1 + static_cast<int>(rng.below(static_cast<uint32_t>(std::min(i, 20))));
            Json reply = simple_object("messageReplyToMessage");
            reply["chat_id"] = chat->id;
            reply["message_id"] = static_cast<int64_t>(i + 1 - back) * kMessageIdStep;
            reply["quote"] = nullptr;
            reply["checklist_task_id"] = 0;
            reply["origin"] = nullptr;
            reply["origin_send_date"] = 0;
            reply["content"] = nullptr;
            m.reply_to = reply;
        }
        // With forward_every 5, messages 4, 9, 14, … are forwards, dated an hour before their own
        // message.
        if (!service && forward_every > 0 && i % forward_every == forward_every - 1) {
            Json origin = simple_object("messageOriginUser");
            origin["sender_user_id"] = others[rng.below(static_cast<uint32_t>(others.size()))];
            Json forward = simple_object("messageForwardInfo");
            forward["origin"] = origin;
            forward["date"] = m.date - 3600;
            forward["source"] = nullptr;
            forward["public_service_announcement_type"] = "";
            m.forward_info = forward;
        }
        Json reactions = nullptr;
        // reaction_every counts from message 0, so the first message gets reactions whenever the
        // option is set.
        if (!service && reaction_every > 0 && i % reaction_every == 0) reactions = reactions_for(*chat, rng);
        if (is_channel) {
            // Every channel post gets interaction info, with its first two arguments drawn from
            // 100–5099 and 0–19. Other messages get it only when they carry reactions.
            m.interaction_info = interaction_info(100 + static_cast<int32_t>(rng.below(5000)),
                                                  static_cast<int32_t>(rng.below(20)), nullptr, reactions);
        } else if (!reactions.is_null()) {
            m.interaction_info = interaction_info(0, 0, nullptr, reactions);
        }
        chat->messages.put_packed(m.id, message_object(m));
        prev_id = m.id;
    }

    // Runs after the loop because it needs the full list of ids for indexes that count from the
    // newest.
    add_far_replies(*chat, h);

    // Comments default to every third post (index 0, 3, 6, …) and up to 4 replies each. Both
    // values are at least 1. A discussion id that names no chat adds no comments.
    if (is_channel && recipe.discussion_chat_id != 0) {
        ChatRecord* discussion = w_.chat(recipe.discussion_chat_id);
        const Json comments = h.contains("comments") ? h["comments"] : Json::object();
        int every = std::max<int>(1, static_cast<int>(json_i64(comments, "every", 3)));
        int per_post = std::max<int>(1, static_cast<int>(json_i64(comments, "per_post", 4)));
        if (discussion) {
            // A separate stream, so comment generation does not shift the channel's own messages.
            Rng comment_rng(static_cast<uint64_t>(discussion->id));
            const std::vector<int64_t> posts = chat->messages.ids();
            for (size_t k = 0; k < posts.size(); ++k) {
                if (k % static_cast<size_t>(every) == 0)
                    add_comments(*chat, posts[k], comment_rng, per_post, *discussion);
            }
        }
    }
    // The few messages changed since they were made go back to text as well.
    chat->messages.pack();
}

// Read marks and pins, applied once every history (comments included) exists.
void Generator::finish(const ChatRecipe& recipe) {
    // Counts unread incoming messages from the newest backwards. It stops at the first outgoing
    // message or at recipe.unread.
    ChatRecord* chat = w_.chat(recipe.chat_id);
    if (!chat || chat->messages.empty()) return;
    const std::vector<int64_t> ids = chat->messages.ids();
    int unread = 0;
    int64_t last_read = ids.back();
    // Example: ids [A, B, C, D] with recipe.unread 2 and C, D incoming. D makes unread 1 with
    // last_read C, then C makes unread 2 with last_read B.
    for (auto it = ids.rbegin(); it != ids.rend() && unread < recipe.unread; ++it) {
        if (json_bool(chat->messages[*it], "is_outgoing")) break;
        ++unread;
        auto next = std::next(it);
        // When every message is unread, the last read id is 0.
        last_read = next == ids.rend() ? 0 : *next;
    }
    chat->unread_count = unread;
    chat->last_read_inbox = unread > 0 ? last_read : ids.back();
    chat->last_read_outbox = ids.back();
    // Pin indexes are interpreted like far_replies indexes: negative ones count from the newest,
    // and entries out of range or not integers are skipped.
    for (const auto& p : recipe.pins) {
        if (!p.is_number_integer()) continue;
        int64_t index = p.get<int64_t>();
        if (index < 0) index += static_cast<int64_t>(ids.size());
        if (index >= 0 && index < static_cast<int64_t>(ids.size())) {
            chat->messages[ids[static_cast<size_t>(index)]]["is_pinned"] = true;
        }
    }
}

// An explicit "id" wins. Otherwise private and secret chats use the peer's user id, basic groups
// use the negated group id, and supergroups and channels are placed below kSupergroupChatBase.
int64_t chat_id_for(const std::string& kind, const Json& c) {
    if (c.contains("id")) return json_i64(c, "id");
    if (kind == "private" || kind == "secret") return json_i64(c, "user_id");
    int64_t gid = json_i64(c, "group_id");
    if (kind == "basic") return -gid;
    return kSupergroupChatBase - gid;
}

// Reads the whole file byte for byte. It returns false only when the file cannot be opened.
bool read_file_text(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

// Fills out from scenario text. It returns false with error set on malformed JSON, an unknown chat
// type, a private chat naming an unknown user, or a missing discussion chat. On those returns, out
// keeps whatever had been built so far.
bool build_scenario(const std::string& text, Scenario& out, std::string& error) {
    // Parses without exceptions: malformed text yields a discarded value, which is checked next.
    Json s = Json::parse(text, nullptr, false);
    if (s.is_discarded() || !s.is_object()) {
        error = "scenario is not a JSON object";
        return false;
    }
    // Starts from an empty Scenario, so nothing from an earlier build of out survives.
    out = Scenario();
    out.name = json_str(s, "name", "scenario");
    World& w = out.world;

    const Json account = s.value("account", Json::object());
    AccountSettings& a = out.account;
    a.phone = json_str(account, "phone");
    a.code = json_str(account, "code", "12345");
    a.password = json_str(account, "password");
    a.password_hint = json_str(account, "password_hint");
    a.code_type = json_str(account, "code_type", "sms");
    a.next_code_type = json_str(account, "next_code_type", "call");
    // The code length defaults to the code's own length: "12345" gives 5.
    a.code_length = static_cast<int32_t>(json_i64(account, "code_length", static_cast<int64_t>(a.code.size())));
    a.code_timeout = static_cast<int32_t>(json_i64(account, "code_timeout", 60));
    // The current user's id defaults to 1000. A user record named "Me" is added for it below when
    // the scenario lists none.
    w.me = json_i64(account, "user_id", 1000);

    TextPools pools = read_pools(s);
    int64_t end_date = json_i64(s, "end_date", 1717200000);

    if (s.contains("users") && s["users"].is_array()) {
        for (const auto& u : s["users"]) {
            UserRecord r;
            r.id = json_i64(u, "id");
            // Users without a positive id are skipped. A later entry with the same id replaces an
            // earlier one.
            if (r.id <= 0) continue;
            r.first_name = json_str(u, "first_name");
            r.last_name = json_str(u, "last_name");
            r.username = json_str(u, "username");
            r.phone = json_str(u, "phone");
            r.bio = json_str(u, "bio");
            r.status = json_str(u, "status", "recently");
            r.is_contact = json_bool(u, "contact", false);
            r.is_bot = json_bool(u, "bot", false);
            if (json_bool(u, "photo", false)) {
                uint32_t seed = static_cast<uint32_t>(r.id * 2654435761u);
                r.photo_small = add_generated_file(w, "avatar", "user_" + std::to_string(r.id) + "_small.png", seed);
                r.photo_big = add_generated_file(w, "photo", "user_" + std::to_string(r.id) + "_big.png", seed);
            }
            w.users[r.id] = r;
        }
    }
    if (!w.user(w.me)) {
        UserRecord me;
        me.id = w.me;
        me.first_name = "Me";
        w.users[me.id] = me;
    }
    // The account phone fills in the current user's phone only when the user record has none.
    if (!a.phone.empty() && w.users[w.me].phone.empty()) w.users[w.me].phone = a.phone;

    std::vector<ChatRecipe> recipes;
    if (s.contains("chats") && s["chats"].is_array()) {
        int index = 0;
        for (const auto& c : s["chats"]) {
            ChatRecord chat;
            chat.kind = json_str(c, "type", "private");
            // Any other type fails the whole build.
            if (chat.kind != "private" && chat.kind != "secret" && chat.kind != "basic" && chat.kind != "supergroup" &&
                chat.kind != "channel") {
                error = "unknown chat type " + chat.kind;
                return false;
            }
            chat.id = chat_id_for(chat.kind, c);
            chat.user_id = json_i64(c, "user_id");
            chat.group_id = json_i64(c, "group_id");
            chat.secret_id = static_cast<int32_t>(json_i64(c, "secret_chat_id", 0));
            chat.title = json_str(c, "title");
            if (chat.kind == "private" || chat.kind == "secret") {
                const UserRecord* peer = w.user(chat.user_id);
                if (!peer) {
                    error = "chat " + std::to_string(chat.id) + " names an unknown user";
                    return false;
                }
                if (chat.title.empty())
                    chat.title = peer->first_name + (peer->last_name.empty() ? "" : " " + peer->last_name);
                chat.photo_small = peer->photo_small;
                chat.photo_big = peer->photo_big;
            } else {
                GroupRecord g;
                g.id = chat.group_id;
                g.is_super = chat.kind != "basic";
                g.is_channel = chat.kind == "channel";
                g.status = json_str(c, "status", "member");
                g.description = json_str(c, "description");
                g.username = json_str(c, "username");
                g.linked_chat_id = json_i64(c, "linked_chat_id", 0);
                // Every group is dated 400 days (400 × 86400 seconds) before end_date.
                g.date = static_cast<int32_t>(end_date - 86400 * 400);
                if (c.contains("members") && c["members"].is_array()) {
                    for (const auto& m : c["members"]) g.members.push_back(m.get<int64_t>());
                }
                // The current user is added as a member unless the status is "left" or "banned".
                // Otherwise the user would be missing from member lists and from the service and
                // comment authors drawn from them.
                if (g.status != "left" && g.status != "banned" &&
                    std::find(g.members.begin(), g.members.end(), w.me) == g.members.end()) {
                    g.members.push_back(w.me);
                }
                // The default member count is the list size, after the current user has been
                // added.
                g.member_count =
                    static_cast<int32_t>(json_i64(c, "member_count", static_cast<int64_t>(g.members.size())));
                if (json_bool(c, "photo", false)) {
                    uint32_t seed = static_cast<uint32_t>(chat.id * 40503);
                    chat.photo_small =
                        add_generated_file(w, "avatar", "chat_" + std::to_string(g.id) + "_small.png", seed);
                    chat.photo_big = add_generated_file(w, "photo", "chat_" + std::to_string(g.id) + "_big.png", seed);
                }
                (g.is_super ? w.supergroups : w.basic_groups)[g.id] = g;
            }
            // A positive "pinned" value pins the chat and gives it that rank.
            chat.pin_rank = static_cast<int32_t>(json_i64(c, "pinned", 0));
            chat.is_pinned = chat.pin_rank > 0;
            chat.in_main_list = json_bool(c, "in_list", true);
            if (json_bool(c, "muted", false)) {
                chat.use_default_mute_for = false;
                chat.mute_for = kMutedForever;
            }
            if (c.contains("reactions") && c["reactions"].is_array()) {
                for (const auto& r : c["reactions"]) chat.reactions.push_back(r.get<std::string>());
            }
            chat.reactions_off = json_bool(c, "reactions_off", false);
            w.chats[chat.id] = chat;

            ChatRecipe recipe;
            recipe.chat_id = chat.id;
            // The position among the scenario's chats. generate shifts each chat's newest date
            // back by 2400 seconds per position.
            recipe.index = index++;
            recipe.history = c.value("history", Json::object());
            recipe.unread = static_cast<int32_t>(json_i64(c, "unread", 0));
            recipe.discussion_chat_id = json_i64(c, "discussion_chat_id", 0);
            if (c.contains("pinned_messages") && c["pinned_messages"].is_array()) recipe.pins = c["pinned_messages"];
            recipes.push_back(recipe);
        }
    }

    // Link channels and their discussion groups both ways.
    for (const ChatRecipe& r : recipes) {
        // Both ids must name chats read above. The group records of both sides then point at each
        // other.
        if (r.discussion_chat_id == 0) continue;
        ChatRecord* channel = w.chat(r.chat_id);
        ChatRecord* discussion = w.chat(r.discussion_chat_id);
        if (!channel || !discussion) {
            error = "discussion chat of " + std::to_string(r.chat_id) + " is missing";
            return false;
        }
        if (GroupRecord* g = w.group_of(*channel)) g->linked_chat_id = discussion->id;
        if (GroupRecord* g = w.group_of(*discussion)) g->linked_chat_id = channel->id;
    }

    // The pass order matters. Comments land in discussion chats from other recipes' generate
    // calls, so finish runs only after every generate, and the final pack re-packs messages that
    // finish and apply_document_size expanded.
    Generator gen(w, pools, end_date);
    for (const ChatRecipe& r : recipes) gen.generate(r);
    for (const ChatRecipe& r : recipes) gen.finish(r);
    for (const ChatRecipe& r : recipes) apply_document_size(w, r.chat_id, r.history);
    for (auto& [id, chat] : w.chats) chat.messages.pack();

    const Json scope = s.value("scope_mute", Json::object());
    // Slot 0 is private chats, 1 is groups and 2 is channels. Each defaults to 0.
    w.scope_mute[0] = static_cast<int32_t>(json_i64(scope, "private", 0));
    w.scope_mute[1] = static_cast<int32_t>(json_i64(scope, "group", 0));
    w.scope_mute[2] = static_cast<int32_t>(json_i64(scope, "channel", 0));

    if (s.contains("proxies") && s["proxies"].is_array()) {
        for (const auto& p : s["proxies"]) {
            ProxyRecord r;
            // Proxy ids are taken from the world's counter in list order.
            r.id = w.next_proxy_id++;
            r.server = json_str(p, "server");
            r.port = static_cast<int32_t>(json_i64(p, "port"));
            r.secret = json_str(p, "secret");
            r.enabled = json_bool(p, "enabled", false);
            w.proxies.push_back(r);
        }
    }
    if (s.contains("faults") && s["faults"].is_array()) out.faults = s["faults"];
    out.first_page_limit = static_cast<int32_t>(json_i64(s, "first_page_limit", 0));
    return true;
}

// An unset variable or "demo" selects the built-in demo. "password" and "bench" select the other
// built-ins, and any other value is read as a file path.
bool load_configured_scenario(Scenario& out, std::string& error) {
    const char* env = std::getenv("ZUVOV_SIM_SCENARIO");
    std::string path = env ? env : "";
    std::string text;
    if (path.empty() || path == "demo") {
        text = kDemoScenario;
    } else if (path == "password") {
        text = kPasswordScenario;
    } else if (path == "bench") {
        text = kBenchScenario;
    } else if (!read_file_text(path, text)) {
        error = "cannot read scenario file " + path;
        return false;
    }
    if (!build_scenario(text, out, error)) {
        // The error names the built-in demo only when the variable is unset. An explicit "demo"
        // shows up as "demo".
        error = (path.empty() ? std::string("built-in demo") : path) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace zsim
