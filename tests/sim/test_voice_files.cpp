// Voice notes of the generated histories download as real Ogg Opus files that play for as
// long as their messages say, the same bytes on every run.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "sim_client.h"

using simtest::Client;
using simtest::Json;

namespace {

// This is the chat whose voice notes are searched.
constexpr int64_t kMaya = 1001;

// Returns the local path, or an empty string when the answer is not a file or the wait ends with
// null. A file already complete, such as a second download of the same id, returns straight from
// the answer without waiting.
std::string download(Client& client, int file_id) {
    Json started = client.request({{"@type", "downloadFile"},
                                   {"file_id", file_id},
                                   {"priority", 1},
                                   {"offset", 0},
                                   {"limit", 0},
                                   {"synchronous", false}});
    if (started["@type"] != "file") return std::string();
    if (started["local"]["is_downloading_completed"].get<bool>()) return started["local"]["path"].get<std::string>();
    Json done = client.wait_for("updateFile", [&](const Json& o) {
        return o["file"]["id"] == file_id && o["file"]["local"]["is_downloading_completed"].get<bool>();
    });
    return done.is_null() ? std::string() : done["file"]["local"]["path"].get<std::string>();
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads `bytes` bytes at `at` as a little-endian value, building it from the highest byte down.
// For example, bytes 38 01 read as two bytes give 0x0138, which is 312.
int64_t le(const std::string& b, size_t at, int bytes) {
    int64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The identification header (first packet) and the last page's granule position.
struct OggFacts {
    std::string head;
    // This stays -1 when no page was read.
    int64_t last_granule = -1;
    bool well_formed = true;
};

// Each page has a 27-byte header with the segment count at byte 26, then that many segment lengths
// whose sum is the body size. The granule position is 8 bytes at offset 6. One segment of length
// 19 puts the next page at 27 + 1 + 19 = 47. `head` is the first page's whole body.
OggFacts read_ogg(const std::string& b) {
    OggFacts facts;
    size_t at = 0;
    while (at < b.size()) {
        // A page that does not begin with "OggS", or a header cut short, stops the walk and marks
        // the file malformed.
        if (at + 27 > b.size() || b.compare(at, 4, "OggS") != 0) {
            facts.well_formed = false;
            break;
        }
        const size_t segments = static_cast<unsigned char>(b[at + 26]);
        size_t body = 0;
        for (size_t i = 0; i < segments && at + 27 + i < b.size(); ++i)
            body += static_cast<unsigned char>(b[at + 27 + i]);
        if (facts.head.empty()) facts.head = b.substr(at + 27 + segments, body);
        facts.last_granule = le(b, at + 6, 8);
        at += 27 + segments + body;
    }
    return facts;
}

TEST(VoiceFiles, DownloadedVoiceNotesAreOggOpusOfTheirMessagesDuration) {
    Client client;
    client.login(simtest::fresh_dir("voice-files"));
    Json found = client.request({{"@type", "searchChatMessages"},
                                 {"chat_id", kMaya},
                                 {"topic_id", nullptr},
                                 {"query", ""},
                                 {"sender_id", nullptr},
                                 {"from_message_id", 0},
                                 {"offset", 0},
                                 {"limit", 3},
                                 {"filter", {{"@type", "searchMessagesFilterVoiceNote"}}}});
    ASSERT_EQ(found["@type"], "foundChatMessages");
    ASSERT_GE(found["messages"].size(), 2u);
    std::string opusinfo_output;
    const bool opusinfo = simtest::run("command -v opusinfo", opusinfo_output) == 0;
    for (const Json& m : found["messages"]) {
        const Json& note = m["content"]["voice_note"];
        const int64_t duration = note["duration"];
        const int file_id = note["voice"]["id"];
        SCOPED_TRACE("file " + std::to_string(file_id) + ", " + std::to_string(duration) + " s");
        const std::string path = download(client, file_id);
        ASSERT_FALSE(path.empty());
        const std::string bytes = read_all(path);
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), note["voice"]["size"].get<int64_t>());

        const OggFacts ogg = read_ogg(bytes);
        ASSERT_TRUE(ogg.well_formed);
        // The identification header is 19 bytes long: the 8-byte magic, a version byte, the
        // channel count at 9 and the pre-skip at 10 and 11.
        ASSERT_EQ(ogg.head.size(), 19u);
        EXPECT_EQ(ogg.head.substr(0, 8), "OpusHead");
        EXPECT_EQ(ogg.head[9], 1) << "mono";
        const int64_t pre_skip = le(ogg.head, 10, 2);
        EXPECT_EQ(pre_skip, 312);
        // The playback length (RFC 7845): the last granule position less the pre-skip.
        EXPECT_EQ(ogg.last_granule - pre_skip, duration * 48000);

        // The opusinfo check runs only where the tool is installed. Without it, the byte checks
        // above are the whole test.
        if (!opusinfo) continue;
        std::string out;
        EXPECT_EQ(simtest::run("opusinfo '" + path + "'", out), 0) << out;
        char length[64];
        // The expected line shows minutes and zero-padded seconds, so 75 s becomes "1m:15.000s".
        std::snprintf(length, sizeof length, "Playback length: %dm:%02d.000s", static_cast<int>(duration / 60),
                      static_cast<int>(duration % 60));
        EXPECT_NE(out.find(length), std::string::npos) << out;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    }

    // Another account folder gets the very same bytes.
    const int first = found["messages"][0]["content"]["voice_note"]["voice"]["id"];
    // A second client on its own fresh folder downloads the first note. That client goes out of
    // scope once the path is known.
    const std::string again_path = [&] {
        Client other;
        other.login(simtest::fresh_dir("voice-files-again"));
        return download(other, first);
    }();
    ASSERT_FALSE(again_path.empty());
    // `client` already downloaded this file in the loop, so `download` returns its path from the
    // answer without waiting.
    const std::string mine = download(client, first);
    ASSERT_FALSE(mine.empty());
    EXPECT_TRUE(read_all(again_path) == read_all(mine)) << again_path << " differs from " << mine;
}

}  // namespace
