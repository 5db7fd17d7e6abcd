// Downloads: one "file" event per completion for files asked for, and the
// throttled "file_progress" reports of the file the user waits for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dispatch.h"
#include "engine_capture.h"
#include "files.h"
#include "install_topics.h"
#include "topic_hooks.h"
#include "support/temp_dir.h"

namespace {

std::string file_json(long long id, long long size, long long expected, long long downloaded, bool active,
                      bool completed, const std::string& path = "") {
    return "{\"@type\":\"file\",\"id\":" + std::to_string(id) + ",\"size\":" + std::to_string(size) +
           ",\"expected_size\":" + std::to_string(expected) + ",\"local\":{\"@type\":\"localFile\",\"path\":\"" + path +
           "\",\"can_be_downloaded\":true,\"is_downloading_active\":" + (active ? "true" : "false") +
           ",\"is_downloading_completed\":" + (completed ? "true" : "false") +
           ",\"download_offset\":0,\"downloaded_prefix_size\":" + std::to_string(downloaded) +
           ",\"downloaded_size\":" + std::to_string(downloaded) +
           "},\"remote\":{\"@type\":\"remoteFile\",\"id\":\"x\"}}";
}

std::string update(const std::string& file) { return "{\"@type\":\"updateFile\",\"file\":" + file + "}"; }

// The ids whose download was asked for and not yet reported, in ascending order.
std::vector<std::int64_t> pending_ids(const EngineState& st) {
    std::vector<std::int64_t> ids;
    for (const auto& [id, record] : st.downloads.by_file_id)
        if (record.pending) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool tracks_progress(const EngineState& st, std::int64_t id) {
    auto it = st.downloads.by_file_id.find(id);
    return it != st.downloads.by_file_id.end() && it->second.track_progress;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        install_topic_hooks(hooks);
        cap.st.auth.state = kAuthReady;
    }
    void feed(const std::string& json) { dispatch_td_object(cap.st, hooks, json); }
    TopicHooks hooks;
    EngineCapture cap;
};

TEST_F(Files, CommandsAndOneFileEventPerCompletion) {
    struct Case {
        const char* args;
        const char* reply;
    } cases[] = {
        {"0", "ERR usage download <file_id>"},
        {"abc", "ERR usage download <file_id>"},
        {"5 6", "ERR usage download <file_id>"},
        {"", "ERR usage download <file_id>"},
    };
    for (const auto& c : cases) {
        cap.clear();
        cmd_download(cap.st, c.args);
        EXPECT_TRUE(cap.requests().empty()) << c.args;
        EXPECT_EQ(cap.status(), std::vector<std::string>({c.reply})) << c.args;
    }
    cap.st.auth.state = kAuthWaitCode;
    cap.clear();
    run_command(cap.st, "downloadp 7");
    EXPECT_TRUE(cap.requests().empty());
    EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR not_ready"}));
    EXPECT_TRUE(pending_ids(cap.st).empty());

    cap.st.auth.state = kAuthReady;
    cap.clear();
    cmd_download(cap.st, "7");
    cmd_download(cap.st, "7");
    const std::string req =
        "{\"@type\":\"downloadFile\",\"file_id\":7,\"priority\":32,\"offset\":0,\"limit\":0,"
        "\"synchronous\":false,\"@extra\":\"download:7\"}";
    EXPECT_EQ(cap.requests(), std::vector<std::string>({req, req}));
    EXPECT_EQ(pending_ids(cap.st), std::vector<std::int64_t>({7}));

    feed(update(file_json(7, 100, 100, 100, false, true, "/f/7_a.jpg")));
    feed(update(file_json(7, 100, 100, 100, false, true, "/f/7_a.jpg")));
    feed(update(file_json(8, 100, 100, 100, false, true, "/f/8.jpg")));  // never asked for
    EXPECT_EQ(cap.events(), std::vector<std::string>({"{\"type\":\"file\",\"id\":7,\"path\":\"/f/7_a.jpg\"}"}));
    EXPECT_TRUE(pending_ids(cap.st).empty());
}

TEST_F(Files, CompleteAnswerReportsAtOnce) {
    cmd_downloadp(cap.st, "9");
    cap.clear();
    std::string answer = file_json(9, 10, 10, 10, false, true, "/files/photos/9_\\\"q\\\".jpg");
    answer.insert(answer.size() - 1, ",\"@extra\":\"download:9\"");
    feed(answer);
    EXPECT_EQ(cap.events(),
              std::vector<std::string>({"{\"type\":\"file\",\"id\":9,\"path\":\"/files/photos/9_\\\"q\\\".jpg\"}"}));
    EXPECT_FALSE(tracks_progress(cap.st, 9));
    cap.clear();
    feed(update(file_json(9, 10, 10, 10, false, true, "/files/photos/9.jpg")));
    EXPECT_TRUE(cap.events().empty());

    // A complete file without a path writes nothing; the id stays pending.
    cmd_download(cap.st, "10");
    cap.clear();
    feed(update(file_json(10, 10, 10, 10, false, true, "")));
    EXPECT_TRUE(cap.events().empty());
    EXPECT_EQ(pending_ids(cap.st), std::vector<std::int64_t>({10}));
}

TEST_F(Files, CompletedFileIsAnsweredWithoutAskingAgain) {
    TempDir dir;
    const std::string path = dir.file("12_doc.pdf");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("pdf", f);
    std::fclose(f);

    cmd_download(cap.st, "12");
    feed(update(file_json(12, 3, 3, 3, false, true, path)));
    cap.clear();
    cmd_downloadp(cap.st, "12");
    EXPECT_TRUE(cap.requests().empty());
    EXPECT_EQ(cap.events(), std::vector<std::string>({"{\"type\":\"file\",\"id\":12,\"path\":\"" + path + "\"}"}));
    EXPECT_EQ(cap.status(), std::vector<std::string>({"OK downloadp"}));

    // Gone from disk: fetched again.
    std::remove(path.c_str());
    cap.clear();
    cmd_download(cap.st, "12");
    EXPECT_EQ(cap.requests().size(), 1u);
    EXPECT_TRUE(cap.events().empty());

    // ZUVov says the file is no longer complete: the next request goes out.
    cap.st.downloads.by_file_id[13].completed_path = "/tmp";
    feed(update(file_json(13, 3, 3, 0, false, false)));
    EXPECT_EQ(cap.st.downloads.by_file_id.count(13), 0u);  // nothing left to remember
}

TEST_F(Files, ProgressThrottle) {
    cmd_downloadp(cap.st, "3");
    cap.clear();
    struct Step {
        long long at_ms;
        long long downloaded;
        bool event;
    } steps[] = {
        {10000, 1000, true},   // first report at once (10%)
        {10100, 2000, false},  // 100 ms later
        {10300, 3000, true},   // 300 ms after the last event, percent changed
        {10400, 3050, false},  // percent same (30), too soon
        {11400, 3050, true},   // 1000+ ms after the last event, more bytes, same percent
        {11500, 3099, false},  // same percent, within 1000 ms
        {13000, 3050, false},  // same bytes and percent as the last event: never, however late
        {13300, 9000, true},   // percent changed, 250+ ms
    };
    for (const auto& s : steps) {
        cap.clear();
        handle_update_file_at(cap.st, update(file_json(3, 0, 10000, s.downloaded, true, false)), s.at_ms);
        EXPECT_EQ(cap.events().size(), s.event ? 1u : 0u) << s.at_ms;
    }
    cap.clear();
    handle_update_file_at(cap.st, update(file_json(3, 0, 10000, 9000, true, false)), 20000);
    // same bytes and percent as the last report: nothing
    EXPECT_TRUE(cap.events().empty());
}

TEST_F(Files, ProgressTotalsAndFlags) {
    struct Case {
        long long size, expected, downloaded;
        bool active;
        const char* event;  // "" when none
    } cases[] = {
        {5000, 0, 2500, true,
         "{\"type\":\"file_progress\",\"id\":4,\"downloaded\":2500,\"total\":5000,\"active\":true}"},
        {0, 0, 2500, true, ""},
        {100, 100, 150, false,
         "{\"type\":\"file_progress\",\"id\":4,\"downloaded\":150,\"total\":100,\"active\":false}"},
        {100, 100, -1, false, "{\"type\":\"file_progress\",\"id\":4,\"downloaded\":0,\"total\":100,\"active\":false}"},
        {9000000000000000000LL, 9000000000000000000LL, 8000000000000000000LL, true,
         "{\"type\":\"file_progress\",\"id\":4,\"downloaded\":8000000000000000000,\"total\":9000000000000000000,"
         "\"active\":true}"},
    };
    for (const auto& c : cases) {
        cap.st.downloads.by_file_id[4] = DownloadRecord{};
        cap.st.downloads.by_file_id[4].track_progress = true;
        cap.clear();
        handle_update_file_at(cap.st, update(file_json(4, c.size, c.expected, c.downloaded, c.active, false)), 5000);
        std::vector<std::string> want;
        if (*c.event) want.push_back(c.event);
        EXPECT_EQ(cap.events(), want) << c.size << " " << c.expected << " " << c.downloaded;
    }
    ASSERT_EQ(cap.st.downloads.by_file_id.count(4), 1u);
    EXPECT_EQ(cap.st.downloads.by_file_id.at(4).report_percent, 88);  // 8e18 of 9e18, no overflow

    // Completion of a tracked file that is no longer pending ends its tracking.
    cap.st.downloads.by_file_id[4].track_progress = true;
    handle_update_file_at(cap.st, update(file_json(4, 100, 100, 100, false, true, "/p")), 9000);
    EXPECT_FALSE(tracks_progress(cap.st, 4));
    EXPECT_EQ(cap.st.downloads.by_file_id.count(4), 0u);  // the last report is forgotten too
}

// A download the library refuses or gives up ends with one "file_failed": the file is no longer
// waited for, its progress is no longer reported, and a later request goes out again.
TEST_F(Files, ADownloadThatEndsWithoutItsFileIsReportedOnce) {
    const std::string error =
        "{\"@type\":\"error\",\"code\":400,\"message\":\"FILE_NOT_FOUND\",\"@extra\":\"download:21\"}";
    std::string running_answer = file_json(21, 9000, 9000, 0, true, false);
    running_answer.insert(running_answer.size() - 1, ",\"@extra\":\"download:21\"");
    const std::string stopped = update(file_json(21, 9000, 9000, 4000, false, false));
    const std::string stopped_empty = update(file_json(21, 9000, 9000, 0, false, false));
    struct Case {
        const char* name;
        std::vector<std::string> objects;  // what the library says after "downloadp 21"
        const char* failed;                // the "file_failed" line, "" when none
    } cases[] = {
        {"stopped after the answer said it runs", {running_answer, stopped}, "{\"type\":\"file_failed\",\"id\":21}"},
        {"stopped after an update said it runs",
         {update(file_json(21, 9000, 9000, 4000, true, false)), stopped},
         "{\"type\":\"file_failed\",\"id\":21}"},
        {"a full disk: the bytes dropped",
         {update(file_json(21, 9000, 9000, 8000, true, false)), stopped_empty},
         "{\"type\":\"file_failed\",\"id\":21}"},
        {"refused", {error}, "{\"type\":\"file_failed\",\"id\":21,\"code\":400,\"message\":\"FILE_NOT_FOUND\"}"},
        // A stopped state from before the request took effect is no verdict.
        {"never seen running", {stopped_empty}, ""},
        {"still running", {update(file_json(21, 9000, 9000, 4000, true, false))}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cap.st.downloads.by_file_id.clear();
        cmd_downloadp(cap.st, "21");
        cap.clear();
        for (const std::string& json : c.objects) feed(json);
        const bool failed = *c.failed != '\0';
        EXPECT_EQ(cap.events_of("file_failed"),
                  failed ? std::vector<std::string>{c.failed} : std::vector<std::string>{});
        EXPECT_TRUE(cap.events_of("file").empty());
        EXPECT_EQ(pending_ids(cap.st).empty(), failed);
        EXPECT_EQ(tracks_progress(cap.st, 21), !failed);
        if (!failed) continue;
        // Nothing more for it: a late stop, error or progress report writes no second end.
        cap.clear();
        feed(stopped);
        feed(error);
        feed(update(file_json(21, 9000, 9000, 5000, true, false)));
        EXPECT_TRUE(cap.events_of("file_failed").empty());
        EXPECT_TRUE(cap.events_of("file_progress").empty());
        EXPECT_EQ(cap.events_of("td_error").size(), 1u) << "an error is still reported as every error is";
        // Asked again: a new request, and its completion is reported.
        cap.clear();
        cmd_download(cap.st, "21");
        EXPECT_EQ(cap.requests().size(), 1u);
        feed(update(file_json(21, 9000, 9000, 9000, false, true, "/f/21.pdf")));
        EXPECT_EQ(cap.events(), std::vector<std::string>({"{\"type\":\"file\",\"id\":21,\"path\":\"/f/21.pdf\"}"}));
    }
}

TEST_F(Files, LocalFileReaders) {
    EXPECT_TRUE(is_file_download_completed(file_json(1, 1, 1, 1, false, true, "/x")));
    EXPECT_FALSE(is_file_download_completed("{\"is_downloading_completed\":true,\"local\":{\"path\":\"\"}}"));
    EXPECT_EQ(extract_file_local_path(file_json(1, 1, 1, 1, false, true, "/a\\/b")), "/a/b");
    EXPECT_EQ(extract_file_local_path("{\"path\":\"/wrong\",\"local\":{\"x\":1}}"), "");
    EXPECT_EQ(extract_file_local_path("{\"local\":{\"path\":\"/cut"), "");
}

}  // namespace
