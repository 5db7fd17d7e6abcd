/*
 * Checks three service helpers on their own: the text and file of a Hub open request, the
 * notification-defaults marker with its version parsing, and the per-data-folder instance lock.
 * Each file-writing case starts from an existing file with wider permissions and expects it
 * rewritten with owner-only mode 0600.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "service_main/hub_open_request.h"
#include "service_main/instance_lock.h"
#include "service_main/notif_defaults_marker.h"

using namespace corvid::service;

namespace {

// Zero ids, a negative chat id and an empty reason leave their lines out, and the open value is
// trimmed. CR and LF inside a value are removed, so "chats\nHUB_OPEN=evil" stays on one HUB_OPEN
// line.
TEST(HubOpenRequest, LinesByValue) {
    EXPECT_EQ(hub_open_request_text("chats", 0, 0, "summary", 1700000000123),
              "HUB_OPEN=chats\nHUB_TS_MS=1700000000123\nHUB_REASON=summary\n");
    EXPECT_EQ(hub_open_request_text(" chat ", 42, 7, "", 5),
              "HUB_OPEN=chat\nHUB_CHAT_ID=42\nHUB_MESSAGE_ID=7\nHUB_TS_MS=5\n");
    EXPECT_EQ(hub_open_request_text("chats\nHUB_OPEN=evil", -1, 0, "call\r\n", 5),
              "HUB_OPEN=chatsHUB_OPEN=evil\nHUB_TS_MS=5\nHUB_REASON=call\n");
}

TEST(HubOpenRequest, WrittenPrivateAndWhole) {
    TempDir dir;
    // The old file is longer, at 500 bytes, and has mode 0644. The new text must replace it whole,
    // with no tail of x's left, and the mode must end up 0600.
    dir.write("hub_open.env", std::string(500, 'x'));
    ::chmod(dir.file("hub_open.env").c_str(), 0644);
    ASSERT_TRUE(write_hub_open_request(dir.file("hub_open.env"), "chats", 0, 0, "summary", 9));
    EXPECT_EQ(dir.read("hub_open.env"), "HUB_OPEN=chats\nHUB_TS_MS=9\nHUB_REASON=summary\n");
    struct stat st {};
    ::stat(dir.file("hub_open.env").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(NotificationDefaultsMarker, Versions) {
    // Blanks around the text are trimmed. A lowercase v followed by digits gives the number,
    // capped at 1000000000, and "ok" counts as 1. Anything else gives 0, including a version that
    // is not on the first line.
    const std::pair<const char *, int> cases[] = {
        {"v2\n", 2}, {"v3", 3},      {" v2 \r\n", 2}, {"v99999999999\n", 1000000000},
        {"v1\n", 1}, {"ok\n", 1},    {"v-1\n", 0},    {"vx\n", 0},
        {"v\n", 0},  {"", 0},        {"2\n", 0},      {"V2\n", 0},
        {"v2x", 0},  {"x\nv2\n", 0},
    };
    for (const auto &[text, version] : cases) EXPECT_EQ(notification_defaults_version(text), version) << text;
}

TEST(NotificationDefaultsMarker, MissingFileIsVersionZeroAndWriteGivesTwo) {
    TempDir dir;
    EXPECT_EQ(read_notification_defaults_version(dir.file(kNotificationDefaultsMarker)), 0);
    ASSERT_TRUE(write_notification_defaults_marker(dir.file(kNotificationDefaultsMarker)));
    EXPECT_EQ(dir.read(kNotificationDefaultsMarker), "v2\n");
    EXPECT_EQ(read_notification_defaults_version(dir.file(kNotificationDefaultsMarker)), 2);
}

TEST(NotificationDefaultsMarker, RewrittenMarkerIsNarrowedToOwner) {
    TempDir dir;
    dir.write(kNotificationDefaultsMarker, "v1\n");
    ASSERT_EQ(::chmod(dir.file(kNotificationDefaultsMarker).c_str(), 0644), 0);
    ASSERT_TRUE(write_notification_defaults_marker(dir.file(kNotificationDefaultsMarker)));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(kNotificationDefaultsMarker).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InstanceLock, OneHolderPerDataFolderUntilItLetsGo) {
    TempDir dir;
    InstanceLock first = take_instance_lock(dir.path());
    ASSERT_EQ(first.state, InstanceLock::Taken) << first.error;
    // Not handed to the backend the service starts.
    EXPECT_TRUE(::fcntl(first.fd, F_GETFD) & FD_CLOEXEC);
    struct stat st {};
    ::stat(dir.file(kServiceLockFileName).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // While first keeps its descriptor open, a second take on the same folder reports
    // HeldByAnother with fd -1. A lock on a different folder is unaffected.
    const InstanceLock second = take_instance_lock(dir.path());
    EXPECT_EQ(second.state, InstanceLock::HeldByAnother);
    EXPECT_EQ(second.fd, -1);
    TempDir other;
    InstanceLock elsewhere = take_instance_lock(other.path());
    EXPECT_EQ(elsewhere.state, InstanceLock::Taken) << "another data folder has its own";

    ::close(first.fd);  // the holder ends
    // Closing the holder's descriptor frees the lock for the next take.
    InstanceLock next = take_instance_lock(dir.path());
    EXPECT_EQ(next.state, InstanceLock::Taken) << next.error;
    ::close(next.fd);
    ::close(elsewhere.fd);

    // A folder that does not exist gives Failed, with the system error text in error.
    const InstanceLock missing = take_instance_lock(dir.file("no/such/folder"));
    EXPECT_EQ(missing.state, InstanceLock::Failed);
    EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos) << missing.error;
}

}  // namespace
