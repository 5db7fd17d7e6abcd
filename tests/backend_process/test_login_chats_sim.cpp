// wirehost with the simulated ZUVov library, end to end: login (code, wrong code,
// two-step password), the chat list with its left chats filtered, chat updates,
// opening a chat and paging its history (with the retry of a short first page), a
// restart on the same database, and every request checked against the schema.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "process_harness.h"

namespace {

constexpr long long kCorvidDev = -1000000000601;   // supergroup, administrator
constexpr long long kBookClub = -503;              // basic group the account left
constexpr long long kOldProject = -1000000000605;  // supergroup the account left

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) break;  // a line still being written
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// One wirehost with the simulated library in its own package tree.
class SimBackend {
public:
    explicit SimBackend(const std::string& scenario = "demo", TempTree* shared_tree = nullptr)
        : own_tree_(shared_tree ? nullptr : new TempTree), tree_(shared_tree ? *shared_tree : *own_tree_) {
        install_program(tree_, sim_library());
        ChildOptions opt;
        opt.env = base_env(tree_);
        opt.env["ZUVOV_SIM_SCENARIO"] = scenario;
        opt.env["BACKEND_EVENTS_FILE"] = events_path();
        opt.env["ZUVOV_LOG_FILE"] = tree_.data_dir() + "/zuvov.log";
        opt.env["ZUVOV_SIM_REQUEST_LOG"] = tree_.data_dir() + "/requests.log";
        opt.env["ZUVOV_SIM_CONTROL"] = control_dir();
        ::mkdir(control_dir().c_str(), 0700);
        opt.close_stdin = false;
        child_ = start_wirehost(tree_, opt);
    }
    ~SimBackend() { stop(); }

    std::string events_path() const { return tree_.data_dir() + "/backend_events.jsonl"; }
    std::string control_dir() const { return tree_.data_dir() + "/sim-control"; }
    std::string requests_path() const { return tree_.data_dir() + "/requests.log"; }

    void send(const std::string& line) {
        std::string l = line + "\n";
        ssize_t ignored = ::write(child_.stdin_fd, l.data(), l.size());
        (void)ignored;
    }
    bool wait_stdout(const std::string& needle) { return wait_for_stdout(child_, needle, stdout_seen_, 10); }
    const std::string& stdout_seen() const { return stdout_seen_; }

    std::vector<std::string> events() const { return lines_of(read_file(events_path())); }
    std::vector<std::string> events_of(const std::string& type) const {
        std::vector<std::string> out;
        for (const auto& e : events())
            if (starts_with(e, "{\"type\":\"" + type + "\"")) out.push_back(e);
        return out;
    }
    // Waits (bounded, only against a hang) until an event line starts with `prefix`
    // (or contains it when `anywhere`), counting only lines after the first `skip` ones.
    bool wait_event(const std::string& piece, size_t skip = 0) {
        for (int i = 0; i < 1000; ++i) {
            std::vector<std::string> ev = events();
            for (size_t k = skip; k < ev.size(); ++k)
                if (ev[k].find(piece) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void control(const std::string& json_line) {
        std::string tmp = control_dir() + "/cmd" + std::to_string(++control_seq_) + ".tmp";
        std::ofstream(tmp) << json_line << "\n";
        ::rename(tmp.c_str(), (tmp.substr(0, tmp.size() - 4) + ".json").c_str());
    }
    // Waits (bounded) until the sim has read and removed every control file.
    bool wait_control_taken() {
        for (int i = 0; i < 1000; ++i) {
            bool pending = false;
            for (int k = 1; k <= control_seq_ && !pending; ++k)
                pending = ::access((control_dir() + "/cmd" + std::to_string(k) + ".json").c_str(), F_OK) == 0;
            if (!pending) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void login(const std::string& password = "") {
        ASSERT_TRUE(wait_stdout("NEED phone")) << stdout_seen_;
        send("phone +1 555 0100");
        ASSERT_TRUE(wait_stdout("NEED code")) << stdout_seen_;
        send("code 12345");
        if (!password.empty()) {
            ASSERT_TRUE(wait_stdout("NEED password")) << stdout_seen_;
            send("password " + password);
        }
        ASSERT_TRUE(wait_stdout("ME id=")) << stdout_seen_;
    }
    RunResult stop() {
        if (child_.pid < 0) return last_;
        send("quit");
        last_ = finish_child(child_);
        child_.pid = -1;
        return last_;
    }
    std::string schema_report() const { return check_request_log(requests_path()); }
    TempTree& tree() { return tree_; }

private:
    std::unique_ptr<TempTree> own_tree_;
    TempTree& tree_;
    RunningChild child_;
    RunResult last_;
    std::string stdout_seen_;
    int control_seq_ = 0;
};

class LoginChatsSim : public ::testing::Test {
protected:
    void SetUp() override {
        if (sim_library().empty()) GTEST_SKIP() << "simulated ZUVov library not built";
    }
};

TEST_F(LoginChatsSim, LoginWithCodeReportsEachStateAndTheOwnUser) {
    SimBackend b;
    b.login();
    const std::string& out = b.stdout_seen();
    size_t at = 0;
    for (const char* line : {"AUTH_STATE WaitPhoneNumber", "NEED phone", "AUTH_STATE WaitCode", "NEED code",
                             "AUTH_STATE Ready", "ME id=1000"}) {
        size_t p = out.find(line, at);
        ASSERT_NE(p, std::string::npos) << line << "\n" << out;
        at = p;
    }
    EXPECT_TRUE(b.wait_event("{\"type\":\"me\",\"id\":1000"));
    std::vector<std::string> code = b.events_of("code_info");
    ASSERT_EQ(code.size(), 1u);
    EXPECT_TRUE(starts_with(code[0], "{\"type\":\"code_info\",\"delivery\":\"sms\",\"length\":5")) << code[0];
    EXPECT_FALSE(b.events_of("auth_state").empty());
    EXPECT_EQ(b.events_of("auth_state").back(), "{\"type\":\"auth_state\",\"state\":\"Ready\"}");
    RunResult r = b.stop();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string log = read_file(b.tree().data_dir() + "/zuvov.log");
    EXPECT_EQ(log.find("12345"), std::string::npos) << "login code in the log";
    EXPECT_EQ(log.find("5550100"), std::string::npos) << "phone number in the log";
    EXPECT_EQ(b.schema_report(), "");
}

TEST_F(LoginChatsSim, WrongCodeIsAnErrorWithoutStateChangeAndPasswordLeadsToReady) {
    SimBackend b("password");
    ASSERT_TRUE(b.wait_stdout("NEED phone"));
    b.send("phone +1 555 0100");
    ASSERT_TRUE(b.wait_stdout("NEED code"));
    size_t before = b.events().size();
    b.send("code 99999");
    ASSERT_TRUE(b.wait_event("{\"type\":\"td_error\"", before));
    b.send("ping");  // one more pass: nothing else happened
    std::vector<std::string> after = b.events();
    for (size_t k = before; k < after.size(); ++k)
        EXPECT_FALSE(starts_with(after[k], "{\"type\":\"auth_state\"")) << after[k];
    b.send("code 12345");
    ASSERT_TRUE(b.wait_stdout("NEED password")) << b.stdout_seen();
    b.send("password hunter2");
    ASSERT_TRUE(b.wait_stdout("AUTH_STATE Ready")) << b.stdout_seen();
    ASSERT_TRUE(b.wait_stdout("ME id="));
    EXPECT_TRUE(b.wait_event("{\"type\":\"need\",\"what\":\"password\"}"));
    b.stop();
    const std::string log = read_file(b.tree().data_dir() + "/zuvov.log");
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << "password in the log";
    EXPECT_EQ(b.schema_report(), "");
}

TEST_F(LoginChatsSim, ChatListFiltersLeftChatsAndFollowsUpdates) {
    SimBackend b;
    b.login();
    b.send("chats 60");
    ASSERT_TRUE(b.wait_event("{\"type\":\"chats_end\",\"gen\":1}"));
    std::vector<std::string> ev = b.events();
    size_t begin = 0, end = 0;
    for (size_t i = 0; i < ev.size(); ++i) {
        if (ev[i] == "{\"type\":\"chats_begin\",\"gen\":1}") begin = i;
        if (ev[i] == "{\"type\":\"chats_end\",\"gen\":1}") end = i;
    }
    ASSERT_LT(begin, end);
    std::vector<std::string> rows;
    for (size_t i = begin + 1; i < end; ++i)
        if (starts_with(ev[i], "{\"type\":\"chat\",")) rows.push_back(ev[i]);
    EXPECT_GE(rows.size(), 20u);
    bool dev_seen = false;
    for (const auto& row : rows) {
        EXPECT_EQ(row.find("\"id\":" + std::to_string(kBookClub) + ","), std::string::npos) << row;
        EXPECT_EQ(row.find("\"id\":" + std::to_string(kOldProject) + ","), std::string::npos) << row;
        if (row.find("\"id\":" + std::to_string(kCorvidDev) + ",\"title\":\"Corvid Dev\"") != std::string::npos) {
            dev_seen = true;
            EXPECT_NE(row.find("\"chat_type\":\"supergroup\""), std::string::npos) << row;
            EXPECT_NE(row.find("\"muted_known\":true,\"muted\":true"), std::string::npos) << row;
        }
        EXPECT_NE(row.find("\"muted_known\":"), std::string::npos) << row;
    }
    EXPECT_TRUE(dev_seen);

    const std::string dev = std::to_string(kCorvidDev);
    size_t mark = b.events().size();
    b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatTitle\",\"chat_id\":" + dev +
              ",\"title\":\"Dev \\\"quoted\\\"\\nline\"}}");
    b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatPosition\",\"chat_id\":" + dev +
              ",\"position\":{\"@type\":\"chatPosition\",\"list\":{\"@type\":\"chatListMain\"},\"order\":\"42\","
              "\"is_pinned\":true,\"source\":null}}}");
    b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatReadInbox\",\"chat_id\":" + dev +
              ",\"last_read_inbox_message_id\":1,\"unread_count\":7}}");
    b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatReadOutbox\",\"chat_id\":" + dev +
              ",\"last_read_outbox_message_id\":3}}");
    b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatTitle\",\"chat_id\":" +
              std::to_string(kOldProject) + ",\"title\":\"Left chat\"}}");
    b.control("{\"cmd\":\"incoming_message\",\"chat_id\":" + dev + ",\"text\":\"fresh\"}");
    for (const std::string& piece :
         {"{\"type\":\"chat_title\",\"chat_id\":" + dev + ",\"title\":\"Dev \\\"quoted\\\"\\nline\"}",
          "{\"type\":\"chat_position\",\"chat_id\":" + dev + ",\"order\":42,\"pinned\":true}",
          "{\"type\":\"chat_unread\",\"chat_id\":" + dev + ",\"unread_count\":7}",
          "{\"type\":\"chat_read_outbox\",\"chat_id\":" + dev + ",\"last_read_outbox_message_id\":3}",
          "{\"type\":\"chat_last_message\",\"chat_id\":" + dev + ","}) {
        EXPECT_TRUE(b.wait_event(piece, mark)) << piece;
    }
    for (const auto& e : b.events()) EXPECT_EQ(e.find("Left chat"), std::string::npos) << e;
    b.stop();
    EXPECT_EQ(b.schema_report(), "");
}

TEST_F(LoginChatsSim, OpenPagesHistoryAndRetriesAShortFirstPage) {
    SimBackend b;
    b.login();
    const std::string dev = std::to_string(kCorvidDev);
    b.send("open " + dev);
    ASSERT_TRUE(b.wait_event("{\"type\":\"history_end\",\"chat_id\":" + dev + ",\"gen\":1,"));
    std::vector<std::string> ev = b.events();
    std::vector<std::string> page;
    long long oldest = 0;
    for (const auto& e : ev) {
        if (e.find("\"chat_id\":" + dev + ",\"gen\":1") == std::string::npos) continue;
        if (starts_with(e, "{\"type\":\"message\"")) {
            page.push_back("message");
            oldest = std::stoll(e.substr(e.find("\"id\":") + 5));
        } else {
            page.push_back(e.substr(9, e.find('"', 9) - 9));
        }
    }
    ASSERT_GE(page.size(), 4u);
    EXPECT_EQ(page.front(), "history_begin");
    EXPECT_EQ(page[1], "history_clear");
    EXPECT_EQ(page.back(), "history_end");
    size_t messages = page.size() - 3;
    EXPECT_EQ(messages, 30u);
    EXPECT_NE(b.events_of("history_end").back().find("\"count\":30,"), std::string::npos);

    b.send("history_more " + dev + " " + std::to_string(oldest) + " 20");
    ASSERT_TRUE(b.wait_event("{\"type\":\"history_end\",\"chat_id\":" + dev +
                             ",\"gen\":2,\"clear\":false,\"from_message_id\":" + std::to_string(oldest) +
                             ",\"limit\":20,\"count\":"));
    // The page starts at the oldest message shown and goes further back.
    int older = 0;
    for (const auto& e : b.events_of("message")) {
        if (e.find("\"gen\":2,") != std::string::npos && std::stoll(e.substr(e.find(",\"id\":") + 6)) < oldest) ++older;
    }
    EXPECT_GE(older, 10);

    // A chat whose first page comes back with one message is asked again, in append mode.
    b.control("{\"cmd\":\"short_first_page\",\"count\":1}");
    ASSERT_TRUE(b.wait_control_taken());
    b.send("open 1001");
    ASSERT_TRUE(
        b.wait_event("{\"type\":\"history_end\",\"chat_id\":1001,\"gen\":3,\"clear\":true,\"from_message_id\":0,"
                     "\"limit\":30,\"count\":1,"));
    EXPECT_TRUE(
        b.wait_event("{\"type\":\"history_begin\",\"chat_id\":1001,\"gen\":4,\"clear\":false,\"from_message_id\":0,"
                     "\"limit\":30}"));
    EXPECT_TRUE(b.wait_event("{\"type\":\"history_end\",\"chat_id\":1001,\"gen\":4,\"clear\":false"));
    b.stop();
    EXPECT_NE(read_file(b.tree().data_dir() + "/zuvov.log").find("history: scheduling getChatHistory retry"),
              std::string::npos);
    EXPECT_EQ(b.schema_report(), "");
}

TEST_F(LoginChatsSim, RestartOnTheSameDatabaseComesUpReadyWithTheSameChats) {
    TempTree tree;
    std::vector<std::string> first_rows;
    {
        SimBackend b("demo", &tree);
        b.login();
        b.send("chats 60");
        ASSERT_TRUE(b.wait_event("{\"type\":\"chats_end\",\"gen\":1}"));
        first_rows = b.events_of("chat");
        ASSERT_EQ(b.stop().exit_code, 0);
    }
    SimBackend again("demo", &tree);
    ASSERT_TRUE(again.wait_stdout("AUTH_STATE Ready")) << again.stdout_seen();
    EXPECT_EQ(again.stdout_seen().find("NEED phone"), std::string::npos);
    again.send("chats 60");
    ASSERT_TRUE(again.wait_event("{\"type\":\"chats_end\",\"gen\":1}"));
    std::vector<std::string> ids_first, ids_again;
    for (const auto& r : first_rows) ids_first.push_back(r.substr(0, r.find(",\"title\"")));
    for (const auto& r : again.events_of("chat")) ids_again.push_back(r.substr(0, r.find(",\"title\"")));
    EXPECT_EQ(ids_again, ids_first);
}

}  // namespace
