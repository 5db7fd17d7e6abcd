// Message reader: one ZUVov message object to a flat preview.
#include <gtest/gtest.h>

#include "engine_state.h"
#include "message_reader.h"
#include "service_texts.h"
#include "text_cut.h"
#include "user_cache.h"

namespace {

// A message in the library's member order; `extra` sits between the date and the
// content (forward_info, interaction_info, reply_to, topic_id), `sender` is the
// sender object.
std::string msg(long long id, long long chat_id, const std::string& content, const std::string& extra = "",
                const std::string& sender = "{\"@type\":\"messageSenderUser\",\"user_id\":10}",
                const std::string& head_flags = "\"is_outgoing\":false") {
    // The sender object is written before "chat_id", so a sender of type messageSenderChat puts
    // its own "chat_id" earlier in the text than the message's. The date is fixed at 1700000000,
    // and OnlyTheFirstMessageIsRead checks that value as p.date.
    std::string m = "{\"@type\":\"message\",\"id\":" + std::to_string(id) + ",\"sender_id\":" + sender +
                    ",\"chat_id\":" + std::to_string(chat_id) + "," + head_flags + ",\"date\":1700000000";
    // An empty `extra` adds nothing, not even a comma, so the default call still yields valid
    // JSON.
    if (!extra.empty()) m += "," + extra;
    // Content always comes last, so any object in `extra` that has its own "content" (such as
    // reply_to) appears before the message's content.
    m += ",\"content\":" + content + "}";
    return m;
}

// The body is spliced in without escaping, so a quote or backslash in it must already be escaped
// as JSON.
std::string text_content(const std::string& body) {
    return "{\"@type\":\"messageText\",\"text\":{\"@type\":\"formattedText\",\"text\":\"" + body +
           "\",\"entities\":[]}}";
}

// Expected size equals size, and the local part has an empty path with nothing downloaded.
std::string file_obj(long long id, long long size = 1000) {
    return "{\"@type\":\"file\",\"id\":" + std::to_string(id) + ",\"size\":" + std::to_string(size) +
           ",\"expected_size\":" + std::to_string(size) +
           ",\"local\":{\"@type\":\"localFile\",\"path\":\"\",\"downloaded_size\":0},\"remote\":{}}";
}

// The `type` argument lets a case use another size type, such as photoSizeProgressive. The file id
// given here is what the reader reports as media_file_id when it picks this size.
std::string photo_size(long long file, int w, int h, const char* type = "photoSize") {
    return std::string("{\"@type\":\"") + type + "\",\"type\":\"x\",\"photo\":" + file_obj(file) +
           ",\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + "}";
}

// Sizes are joined in the given order, and the order matters for ties between sizes.
std::string photo_content(const std::vector<std::string>& sizes, const std::string& caption = "") {
    std::string s = "{\"@type\":\"messagePhoto\",\"photo\":{\"@type\":\"photo\",\"has_stickers\":false,\"sizes\":[";
    for (size_t i = 0; i < sizes.size(); ++i) s += (i ? "," : "") + sizes[i];
    return s + "]},\"caption\":{\"@type\":\"formattedText\",\"text\":\"" + caption + "\",\"entities\":[]}}";
}

std::string document_content(const std::string& name, const std::string& mime, long long file, long long size,
                             const std::string& caption = "") {
    // The thumbnail file id is fixed at 77, which DocumentsVideosVoiceAndVideoMessages expects as
    // media_thumb_file_id. The document's own file id and size come from the arguments.
    return "{\"@type\":\"messageDocument\",\"document\":{\"@type\":\"document\",\"file_name\":\"" + name +
           "\",\"mime_type\":\"" + mime +
           "\",\"minithumbnail\":null,\"thumbnail\":{\"@type\":\"thumbnail\","
           "\"format\":{\"@type\":\"thumbnailFormatJpeg\"},\"width\":90,\"height\":90,\"file\":" +
           file_obj(77) + "},\"document\":" + file_obj(file, size) +
           "},\"caption\":{\"@type\":\"formattedText\",\"text\":\"" + caption + "\",\"entities\":[]}}";
}

std::string reaction(const std::string& type, long long count, bool chosen) {
    return "{\"@type\":\"messageReaction\",\"type\":" + type + ",\"total_count\":" + std::to_string(count) +
           ",\"is_chosen\":" + (chosen ? "true" : "false") + ",\"recent_sender_ids\":[]}";
}

// The emoji text is spliced raw, so a test can pass already escaped JSON such as \" to produce a
// quote character.
std::string emoji(const std::string& e) { return "{\"@type\":\"reactionTypeEmoji\",\"emoji\":\"" + e + "\"}"; }

// Returns a key-and-value fragment, not a whole object, so it can be passed as msg's `extra`. With
// the default reply_count of -1, reply_info is left out entirely.
std::string interaction(const std::vector<std::string>& reactions, int reply_count = -1) {
    std::string s = "\"interaction_info\":{\"@type\":\"messageInteractionInfo\",\"view_count\":3,";
    if (reply_count >= 0)
        s += "\"reply_info\":{\"@type\":\"messageReplyInfo\",\"reply_count\":" + std::to_string(reply_count) +
             ",\"recent_replier_ids\":[]},";
    s += "\"reactions\":{\"@type\":\"messageReactions\",\"reactions\":[";
    for (size_t i = 0; i < reactions.size(); ++i) s += (i ? "," : "") + reactions[i];
    return s + "],\"are_tags\":false}}";
}

// One EngineState lives for the whole test, so later read calls see the user queue and pending
// texts built up by earlier ones. `found` holds only the result of the latest parse.
class MessageReader : public ::testing::Test {
protected:
    // When nothing is found, the returned preview is still default-built. The limit defaults to
    // kFullTextLimit.
    MessagePreview read(const std::string& text, TextLimit limit = kFullTextLimit) {
        MessagePreview p;
        found = parse_first_message(st, text, p, limit);
        return p;
    }
    EngineState st;
    bool found = false;
};

// The second message has a photo and a reaction. Expecting empty media_type and reactions_json
// shows that nothing from it leaks into the preview of the first.
TEST_F(MessageReader, OnlyTheFirstMessageIsRead) {
    std::string two =
        "{\"@type\":\"messages\",\"total_count\":2,\"messages\":[" + msg(5, -100, text_content("first")) + "," +
        msg(4, -100, photo_content({photo_size(9, 800, 800)}, ""), interaction({reaction(emoji("X"), 2, false)})) +
        "]}";
    MessagePreview p = read(two);
    ASSERT_TRUE(found);
    EXPECT_EQ(p.id, 5);
    EXPECT_EQ(p.chat_id, -100);
    EXPECT_EQ(p.text, "first");
    EXPECT_EQ(p.content_type, "messageText");
    EXPECT_TRUE(p.media_type.empty());
    EXPECT_TRUE(p.reactions_json.empty());
    EXPECT_EQ(p.date, 1700000000);
}

TEST_F(MessageReader, NoMessageLeavesRecordUntouched) {
    MessagePreview p;
    // The id is preset to 99 so that the final check proves a false return leaves the record
    // unchanged.
    p.id = 99;
    EXPECT_FALSE(parse_first_message(st, "{\"@type\":\"chat\",\"id\":1}", p, kPreviewTextLimit));
    // The id value x is not a number, so this message object cannot be read.
    EXPECT_FALSE(parse_first_message(st, "{\"@type\":\"message\",\"id\":x}", p, kPreviewTextLimit));
    EXPECT_EQ(p.id, 99);
}

// Repeats a UTF-8 character (or any text) n times.
std::string times(const std::string& piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// The preview limit is 240 bytes and marks a cut with "...". The full limit counts code points up
// to 4096 and marks a cut with the ellipsis character. For example, 239 ASCII bytes plus the
// two-byte character would end at byte 241, so the character is dropped. In the next case, 236
// bytes plus a four-byte character reach exactly 240, so the character stays and only the trailing
// g is cut.
TEST_F(MessageReader, TextLimitsCutAtCharacterBoundaries) {
    const std::string ya = "\xD1\x8F";            // Cyrillic, two bytes
    const std::string grin = "\xF0\x9F\x98\x80";  // four bytes
    const std::string mark = "\xE2\x80\xA6";      // the ellipsis of a cut full text
    // Man, woman, girl, boy joined by ZWJ (25 bytes); the French flag (8 bytes).
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    struct Case {
        std::string body;
        TextLimit limit;
        std::string expect;
    } cases[] = {
        {std::string(240, 'a'), kPreviewTextLimit, std::string(240, 'a')},
        {std::string(241, 'a'), kPreviewTextLimit, std::string(240, 'a') + "..."},
        // 239 ASCII bytes and a two-byte character: the character would straddle the cut.
        {std::string(239, 'c') + "\xC3\xA9" + "d", kPreviewTextLimit, std::string(239, 'c') + "..."},
        {std::string(236, 'f') + grin + "g", kPreviewTextLimit, std::string(236, 'f') + grin + "..."},
        // A family (one character to the reader, seven code points) across the cut goes whole.
        {std::string(230, 'f') + family + "g", kPreviewTextLimit, std::string(230, 'f') + "..."},
        {times(ya, 4090) + family, kFullTextLimit, times(ya, 4090) + mark},
        // A flag is two regional indicators: never one of them alone.
        {times(ya, 4095) + flag, kFullTextLimit, times(ya, 4095) + mark},
        // The full text counts characters: whatever the library accepts (4096) stays whole.
        {std::string(4096, 'b'), kFullTextLimit, std::string(4096, 'b')},
        {times(ya, 3001), kFullTextLimit, times(ya, 3001)},
        {times(ya, 4096), kFullTextLimit, times(ya, 4096)},
        {times(grin, 4096), kFullTextLimit, times(grin, 4096)},
        {std::string(4000, 'b') + times(ya, 96), kFullTextLimit, std::string(4000, 'b') + times(ya, 96)},
        // Beyond it the text is cut between characters and says so.
        {std::string(5000, 'b'), kFullTextLimit, std::string(4096, 'b') + mark},
        {times(ya, 4097), kFullTextLimit, times(ya, 4096) + mark},
        {times(grin, 4100), kFullTextLimit, times(grin, 4096) + mark},
    };
    // Streaming the body size makes a failing case identifiable in the test output.
    for (const auto& c : cases) {
        MessagePreview p = read(msg(1, 2, text_content(c.body)), c.limit);
        ASSERT_TRUE(found);
        // 4096 four-byte characters stay whole, so the full limit counts code points rather than
        // bytes or UTF-16 units.
        EXPECT_EQ(p.text, c.expect) << c.body.size();
    }
    // A four-byte character right at a byte limit stays out whole.
    std::string bytes = std::string(238, 'e') + grin;
    // The result is true because a cut was made. 238 plus 4 gives 242, past 240, so the four-byte
    // character is removed whole. This function adds no marker of its own.
    EXPECT_TRUE(cut_text_to_bytes(bytes, 240));
    EXPECT_EQ(bytes, std::string(238, 'e'));
}

TEST_F(MessageReader, OwnChatIdAndContentAreNotTakenFromNestedObjects) {
    // Sent on behalf of a channel: the sender's chat id comes first in the text.
    MessagePreview p = read(msg(3, -200, text_content("hi"), "", "{\"@type\":\"messageSenderChat\",\"chat_id\":-300}"));
    // The first "chat_id" in the text belongs to the sender (-300), so getting -200 shows the
    // reader takes the message's own member.
    EXPECT_EQ(p.chat_id, -200);
    // A reply to a message of another chat carries that message's content and a quote.
    std::string reply =
        "\"reply_to\":{\"@type\":\"messageReplyToMessage\",\"chat_id\":-900,\"message_id\":44,"
        "\"quote\":{\"@type\":\"textQuote\",\"text\":{\"@type\":\"formattedText\",\"text\":\"quoted\","
        "\"entities\":[]},\"position\":0,\"is_manual\":true},\"origin\":null,\"origin_send_date\":0,"
        "\"content\":" +
        photo_content({photo_size(5, 100, 100)}, "their caption") + "}";
    // The reply carries another chat's id (-900), a quote and a photo content with a caption. The
    // preview must still show this message's text and type, take only message_id 44 from the
    // reply, and report no media.
    p = read(msg(3, -200, text_content("mine"), reply));
    EXPECT_EQ(p.text, "mine");
    EXPECT_EQ(p.content_type, "messageText");
    EXPECT_EQ(p.reply_to_message_id, 44);
    EXPECT_TRUE(p.media_type.empty());
}

// Per these cases: 800x800 is chosen over 2560x2560, so the best fit need not be the largest. When
// neither 1600x1200 nor 2560x1920 is chosen by fit, the largest, 2560x1920, is taken. Between
// 640x480 and 480x640 the first listed wins. A 0x0 entry is passed over for 2000x2000.
TEST_F(MessageReader, PhotoPicksBestFitElseLargest) {
    struct Case {
        std::vector<std::string> sizes;
        int64_t file;
        int w, h;
    } cases[] = {
        {{photo_size(1, 90, 90), photo_size(2, 320, 320), photo_size(3, 800, 800), photo_size(4, 2560, 2560)},
         3,
         800,
         800},
        {{photo_size(1, 1600, 1200), photo_size(2, 2560, 1920, "photoSizeProgressive")}, 2, 2560, 1920},
        {{photo_size(1, 640, 480), photo_size(2, 480, 640)}, 1, 640, 480},
        {{photo_size(1, 0, 0), photo_size(2, 2000, 2000)}, 2, 2000, 2000},
    };
    for (const auto& c : cases) {
        MessagePreview p = read(msg(1, 2, photo_content(c.sizes)));
        EXPECT_EQ(p.media_type, "photo");
        EXPECT_EQ(p.media_file_id, c.file);
        EXPECT_EQ(p.media_w, c.w);
        EXPECT_EQ(p.media_h, c.h);
        // A photo without a caption gets the placeholder text.
        EXPECT_EQ(p.text, "[photo]");
    }
}

TEST_F(MessageReader, DocumentsVideosVoiceAndVideoMessages) {
    // The name ends in .MP4 while the MIME type is generic, so the file is classified as a video
    // from its upper-case extension. A video reports media_size 0 even though the file size is
    // 9999.
    MessagePreview p = read(msg(1, 2, document_content("clip.MP4", "application/octet-stream", 50, 9999)));
    EXPECT_EQ(p.media_type, "video");
    EXPECT_EQ(p.text, "[video]");
    EXPECT_EQ(p.media_file_id, 50);
    EXPECT_EQ(p.media_thumb_file_id, 77);
    EXPECT_EQ(p.media_size, 0);

    p = read(msg(1, 2, document_content("report.pdf", "application/pdf", 51, 12345)));
    EXPECT_EQ(p.media_type, "file");
    EXPECT_EQ(p.text, "report.pdf");
    EXPECT_EQ(p.media_name, "report.pdf");
    EXPECT_EQ(p.media_size, 12345);

    // A caption equal to the placeholder "[file]" does not replace the file name as text, while a
    // real caption does.
    p = read(msg(1, 2, document_content("report.pdf", "application/pdf", 51, 12345, "[file]")));
    EXPECT_EQ(p.text, "report.pdf");
    p = read(msg(1, 2, document_content("report.pdf", "application/pdf", 51, 12345, "see this")));
    EXPECT_EQ(p.text, "see this");

    // Durations 0 and 90000 both yield media_duration 0, and only 12 is kept. So an out-of-range
    // duration is reported as zero.
    for (int duration : {0, 90000, 12}) {
        std::string voice =
            "{\"@type\":\"messageVoiceNote\",\"voice_note\":{\"@type\":\"voiceNote\",\"duration\":" +
            std::to_string(duration) +
            ",\"waveform\":\"\",\"mime_type\":\"audio/ogg\","
            "\"speech_recognition_result\":null,\"voice\":" +
            file_obj(60) +
            "},\"caption\":{\"@type\":\"formattedText\",\"text\":\"\",\"entities\":[]},\"is_listened\":false}";
        p = read(msg(1, 2, voice));
        EXPECT_EQ(p.media_type, "voice");
        EXPECT_EQ(p.media_file_id, 60);
        EXPECT_EQ(p.media_duration, duration == 12 ? 12 : 0);
        EXPECT_EQ(p.text, "[voice]");
    }

    std::string note =
        "{\"@type\":\"messageVideoNote\",\"video_note\":{\"@type\":\"videoNote\",\"duration\":9,"
        "\"waveform\":\"\",\"length\":240,\"minithumbnail\":null,\"thumbnail\":{\"@type\":\"thumbnail\","
        "\"format\":{\"@type\":\"thumbnailFormatJpeg\"},\"width\":90,\"height\":90,\"file\":" +
        file_obj(61) + "},\"speech_recognition_result\":null,\"video\":" + file_obj(62) +
        "},\"is_viewed\":false,\"is_secret\":false}";
    // The video note's length becomes both width and height. The file comes from its "video"
    // member (62) and the thumbnail from its thumbnail file (61).
    p = read(msg(1, 2, note));
    EXPECT_EQ(p.media_type, "video_note");
    EXPECT_EQ(p.media_w, 240);
    EXPECT_EQ(p.media_h, 240);
    EXPECT_EQ(p.media_duration, 9);
    EXPECT_EQ(p.media_file_id, 62);
    EXPECT_EQ(p.media_thumb_file_id, 61);
    EXPECT_EQ(p.text, "[video message]");

    std::string video =
        "{\"@type\":\"messageVideo\",\"video\":{\"@type\":\"video\",\"duration\":31,\"width\":1280,"
        "\"height\":720,\"file_name\":\"v.mp4\",\"mime_type\":\"video/mp4\",\"has_stickers\":false,"
        "\"supports_streaming\":true,\"minithumbnail\":null,\"thumbnail\":{\"@type\":\"thumbnail\","
        "\"format\":{\"@type\":\"thumbnailFormatJpeg\"},\"width\":320,\"height\":180,\"file\":" +
        file_obj(63) + "},\"video\":" + file_obj(64) +
        "},\"alternative_videos\":[],\"caption\":{\"@type\":\"formattedText\",\"text\":\"clip\","
        "\"entities\":[]}}";
    p = read(msg(1, 2, video));
    EXPECT_EQ(p.media_type, "video");
    EXPECT_EQ(p.media_file_id, 64);
    EXPECT_EQ(p.media_thumb_file_id, 63);
    EXPECT_EQ(p.media_w, 1280);
    EXPECT_EQ(p.media_h, 720);
    EXPECT_EQ(p.media_duration, 31);
    // A non-empty caption replaces the placeholder as the preview text.
    EXPECT_EQ(p.text, "clip");
}

TEST_F(MessageReader, ReactionsReplyCountThreadAndFlags) {
    // Per the expected JSON, the paid reaction and the zero-count reaction are left out. The
    // remaining ones keep their order, and the quote character is escaped again on output.
    std::string paid = "{\"@type\":\"reactionTypePaid\"}";
    std::string extra = "\"forward_info\":{\"@type\":\"messageForwardInfo\",\"origin\":null,\"date\":1}," +
                        interaction({reaction(paid, 5, false), reaction(emoji("\xF0\x9F\x91\x8D"), 3, true),
                                     reaction(emoji("\\\""), 1, false), reaction(emoji("Z"), 0, false)},
                                    4) +
                        ",\"topic_id\":{\"@type\":\"messageTopicThread\",\"message_thread_id\":77}";
    // The head flags put sending_state before is_outgoing. messageSendingStatePending becomes the
    // short form "pending". The thread id comes from topic_id's message_thread_id.
    MessagePreview p = read(msg(1, 2, text_content("x"), extra, "{\"@type\":\"messageSenderUser\",\"user_id\":10}",
                                "\"sending_state\":{\"@type\":\"messageSendingStatePending\"},\"is_outgoing\":true"));
    EXPECT_EQ(p.reactions_json,
              "[{\"emoji\":\"\xF0\x9F\x91\x8D\",\"count\":3,\"chosen\":true},{\"emoji\":\"\\\"\",\"count\":1,"
              "\"chosen\":false}]");
    EXPECT_EQ(p.reply_count, 4);
    EXPECT_EQ(p.message_thread_id, 77);
    EXPECT_TRUE(p.forwarded);
    EXPECT_TRUE(p.outgoing);
    EXPECT_EQ(p.sending_state, "pending");

    // When every reaction is dropped, reactions_json is the empty string, not "[]". Without
    // forward_info or sending_state, those fields stay false and empty.
    p = read(msg(1, 2, text_content("x"), interaction({reaction(emoji("Y"), 0, false)})));
    EXPECT_EQ(p.reactions_json, "");
    EXPECT_FALSE(p.forwarded);
    EXPECT_EQ(p.sending_state, "");
}

TEST_F(MessageReader, PlaceholdersAndServiceTexts) {
    // A content type with no placeholder of its own shows its type name in brackets and sets no
    // media type.
    MessagePreview p = read(msg(1, 2, "{\"@type\":\"messageLocation\",\"location\":{\"@type\":\"location\"}}"));
    EXPECT_EQ(p.text, "[messageLocation]");
    EXPECT_TRUE(p.media_type.empty());
    p = read(msg(1, 2, "{\"@type\":\"messageSticker\",\"sticker\":{}}"));
    EXPECT_EQ(p.text, "[sticker]");
    // A pin by a user the cache lacks: placeholder name now, the user is queued.
    p = read(msg(8, 2, "{\"@type\":\"messagePinMessage\",\"message_id\":3}"));
    EXPECT_EQ(p.text, "User 10 pinned a message");
    EXPECT_EQ(st.users.request_queue, std::vector<int64_t>({10}));
    EXPECT_EQ(st.texts.pending.size(), 1u);
}

}  // namespace
