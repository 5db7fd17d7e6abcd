// A downloaded video is the movie its message describes: the movie header holds the message's
// duration, the video track header its picture size, and the file is as large as the file
// object says, the rest filled by the "mdat" box.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sim_client.h"

using simtest::Client;
using simtest::Json;

namespace {

// This is the chat searched for a video. If it holds none, the test stops at the first assertion.
constexpr int64_t kHikers = -501;

// Reads four bytes at `at` as a big-endian unsigned value, the byte order of box sizes and header
// fields. For example, bytes 00 00 01 00 give 256. There is no bounds check, so `at + 4` must not
// pass the end of `b`.
uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

// `type` is the four-character code, `body` follows the 8-byte size-and-type header, and `end` is
// one past the box's last byte.
struct Box {
    std::string type;
    size_t body = 0;  // where the payload starts
    size_t end = 0;
};

// The boxes of one level between `from` and `to`; empty when a size does not fit.
std::vector<Box> boxes(const std::string& b, size_t from, size_t to) {
    std::vector<Box> out;
    for (size_t pos = from; pos + 8 <= to;) {
        const size_t size = be32(b, pos);
        // A size covers the box's own header. A box of size 24 at pos 0 has body 8 and end 24, and
        // the next box starts at 24. Sizes 0 and 1 also fall under the rule against sizes below 8.
        if (size < 8 || pos + size > to) return {};
        out.push_back({b.substr(pos + 4, 4), pos + 8, pos + size});
        pos += size;
    }
    return out;
}

// It returns the first box of that type in the level, or nullptr when there is none.
const Box* find(const std::vector<Box>& level, const std::string& type) {
    for (const Box& box : level)
        if (box.type == type) return &box;
    return nullptr;
}

// The first video message of a chat, newest first.
Json first_video(Client& client, int64_t chat) {
    // History is paged 100 at a time from the newest. `from` follows each message seen, so the
    // next page starts at this page's oldest, whose repeat is skipped. The result is null once a
    // page brings nothing new.
    for (int64_t from = 0;;) {
        Json page = client.request({{"@type", "getChatHistory"},
                                    {"chat_id", chat},
                                    {"from_message_id", from},
                                    {"offset", 0},
                                    {"limit", 100},
                                    {"only_local", false}});
        bool fresh = false;
        for (const auto& m : page["messages"]) {
            if (m["id"] == from) continue;
            fresh = true;
            from = m["id"];
            if (m["content"]["@type"] == "messageVideo") return m;
        }
        if (!fresh) return Json();
    }
}

Json download(Client& client, int file_id) {
    client.request({{"@type", "downloadFile"},
                    {"file_id", file_id},
                    {"priority", 32},
                    {"offset", 0},
                    {"limit", 0},
                    {"synchronous", false}});
    // Updates for other files, and unfinished ones for this file, are passed over.
    return client.wait_for("updateFile", [&](const Json& u) {
        return u["file"]["id"] == file_id && u["file"]["local"]["is_downloading_completed"] == true;
    });
}

TEST(VideoFiles, DownloadedVideoCarriesItsMessagesDurationSizeAndLength) {
    Client client;
    client.login(simtest::fresh_dir("video_files"));
    const Json message = first_video(client, kHikers);
    ASSERT_FALSE(message.is_null()) << "the hikers' chat holds videos";
    const Json& video = message["content"]["video"];
    const Json done = download(client, video["video"]["id"].get<int>());
    ASSERT_FALSE(done.is_null());
    const std::string path = done["file"]["local"]["path"];
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(int64_t(bytes.size()), done["file"]["size"].get<int64_t>());

    const auto top = boxes(bytes, 0, bytes.size());
    // Any size that does not fit empties the level, so three or more boxes means the top level
    // parsed across the whole file.
    ASSERT_GE(top.size(), 3u) << "the boxes cover the whole file";
    EXPECT_EQ(top.front().type, "ftyp");
    EXPECT_EQ(top.back().type, "mdat");
    EXPECT_EQ(top.back().end, bytes.size()) << "the filler reaches the stated size";
    const Box* moov = find(top, "moov");
    ASSERT_NE(moov, nullptr);
    const auto movie = boxes(bytes, moov->body, moov->end);
    const Box* mvhd = find(movie, "mvhd");
    ASSERT_NE(mvhd, nullptr);
    // In a version 0 mvhd, the timescale sits at +12 and the duration at +16. Their ratio times
    // 1000 gives milliseconds. For example, 600 units at 100 per second give 6000, which matches a
    // 6 s message.
    const uint32_t timescale = be32(bytes, mvhd->body + 12);
    ASSERT_GT(timescale, 0u);
    EXPECT_EQ(uint64_t(be32(bytes, mvhd->body + 16)) * 1000 / timescale, video["duration"].get<uint64_t>() * 1000);
    const Box* trak = find(movie, "trak");
    ASSERT_NE(trak, nullptr);
    const auto track = boxes(bytes, trak->body, trak->end);
    const Box* tkhd = find(track, "tkhd");
    ASSERT_NE(tkhd, nullptr);
    // In a version 0 tkhd, width and height are 16.16 fixed-point at +76 and +80, and the shift
    // keeps the integer part. For example, 0x05000000 gives 1280.
    EXPECT_EQ(be32(bytes, tkhd->body + 76) >> 16, video["width"].get<uint32_t>());
    EXPECT_EQ(be32(bytes, tkhd->body + 80) >> 16, video["height"].get<uint32_t>());
    const Box* mdia = find(track, "mdia");
    ASSERT_NE(mdia, nullptr);
    const auto media = boxes(bytes, mdia->body, mdia->end);
    const Box* hdlr = find(media, "hdlr");
    ASSERT_NE(hdlr, nullptr);
    // The handler type follows 4 bytes of version and flags and 4 bytes of pre_defined.
    EXPECT_EQ(bytes.substr(hdlr->body + 8, 4), "vide") << "a picture track";
}

}  // namespace
