// corvid-service reads the events file as soon as it changes: with its tick made far longer
// than any test (a test setting), appended messages and a replaced file still make the
// summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "common/marker_file.h"
#include "support/service_harness.h"
#include "support/wait_until.h"

namespace {

using H = ServiceHarness;

const char *kLongTick = "CORVID_SERVICE_TEST_TICK_MS=600000";  // ten minutes: the tick never runs here

const char *kTwoMessages =
    "{\"type\":\"hub_notify_message\",\"chat_id\":11,\"message_id\":5,\"date\":1700000000,\"chat_title\":\"Team\","
    "\"sender_name\":\"Alice\",\"text\":\"hello\"}\n"
    "{\"type\":\"hub_notify_message\",\"chat_id\":11,\"message_id\":6,\"date\":1700000003,\"chat_title\":\"Team\","
    "\"sender_name\":\"Team\",\"text\":\"bold\"}\n";

bool summaryPosted(const H &h) { return h.trace().find("notification_post") != std::string::npos; }

TEST(ServiceEventsWake, AppendedMessagesMakeTheSummaryWithoutTheTick) {
    H h;
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
    h.start({kLongTick});
    h.appendEvents(kTwoMessages);
    ASSERT_TRUE(wait_until([&] { return summaryPosted(h); }, 20000)) << h.serviceLog();
    EXPECT_NE(h.hub().find("2 new messages from 1 chat"), std::string::npos) << h.hub();
}

TEST(ServiceEventsWake, AFileAppearingOrReplacedIsReadFromItsTop) {
    H h;
    h.start({kLongTick});
    std::remove(h.dataFile("backend_events.jsonl").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    h.appendEvents("{\"type\":\"noise\",\"pad\":\"" + std::string(4000, 'p') + "\"}\n");  // created anew
    const std::string fresh = h.tree.file("new_events.jsonl");
    { std::ofstream(fresh) << kTwoMessages; }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(std::rename(fresh.c_str(), h.dataFile("backend_events.jsonl").c_str()), 0);
    ASSERT_TRUE(wait_until([&] { return summaryPosted(h); }, 20000)) << h.serviceLog();
}

}  // namespace
