/*
 * Checks how devicePath maps absolute device paths under /accounts or /pps onto a folder on the
 * host, and that every other input maps to an empty string. The folder comes from
 * CORVID_DEVICE_ROOT when it is set. Without it, the folder is a sibling named device beside
 * dataDir(), which follows CORVID_DATA_DIR or else sits two levels above programDir(). Each test
 * sets and clears the variables it needs.
 */
#include "corvid/platform/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using corvid::platform::devicePath;

namespace {

struct PathCase {
    const char* input;
    // Appended to the root path and compared as a string, so the normalising shows:
    // "/accounts//1000/./shared/" maps to root + "/accounts/1000/shared".
    const char* expectedBelowRoot;  // nullptr: rejected
};

class DevicePathTable : public ::testing::TestWithParam<PathCase> {};

// The root is set per case through the environment and removed at the end.
TEST_P(DevicePathTable, MapsUnderTheRootOrRejects) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("CORVID_DEVICE_ROOT", root.path().toLocal8Bit());
    const PathCase c = GetParam();
    const QString mapped = devicePath(QString::fromUtf8(c.input));
    if (c.expectedBelowRoot == nullptr) {
        EXPECT_TRUE(mapped.isEmpty()) << c.input << " -> " << mapped.toStdString();
    } else {
        EXPECT_EQ(mapped.toStdString(), (root.path() + QString::fromUtf8(c.expectedBelowRoot)).toStdString());
    }
    qunsetenv("CORVID_DEVICE_ROOT");
}

// Any ".." is refused, even where the result would stay inside, as with ".../misc/..".
// "/accountsX/1000" shows that the prefix must match a whole component. Control characters other
// than NUL are kept as they are in file names.
INSTANTIATE_TEST_SUITE_P(
    Paths, DevicePathTable,
    ::testing::Values(
        PathCase{"/accounts/1000/shared/misc/larkfield/tg_api.env", "/accounts/1000/shared/misc/larkfield/tg_api.env"},
        PathCase{"/accounts/1000/shared/downloads/Nimbo", "/accounts/1000/shared/downloads/Nimbo"},
        PathCase{"/pps/services/font/settings", "/pps/services/font/settings"}, PathCase{"/accounts", "/accounts"},
        PathCase{"/accounts//1000/./shared/", "/accounts/1000/shared"},
        // Attempts to leave the root.
        PathCase{"/accounts/../etc/passwd", nullptr}, PathCase{"/accounts/1000/shared/../../../../etc/passwd", nullptr},
        PathCase{"/pps/..", nullptr}, PathCase{"/accounts/1000/shared/misc/..", nullptr},
        // Not device paths at all.
        PathCase{"/etc/passwd", nullptr}, PathCase{"/accountsX/1000", nullptr},
        PathCase{"accounts/1000/shared", nullptr}, PathCase{"", nullptr}, PathCase{"/", nullptr},
        // A file name may hold control characters: the user's file keeps its name.
        PathCase{"/accounts/1000/shared/downloads/a\nb.txt", "/accounts/1000/shared/downloads/a\nb.txt"},
        PathCase{"/accounts/1000/shared/downloads/tab\there\t", "/accounts/1000/shared/downloads/tab\there\t"},
        PathCase{"/accounts/1000/\x01x", "/accounts/1000/\x01x"},
        // Still never outside the root, with or without them.
        PathCase{"/accounts/1000/shared/\n/../../../etc/passwd", nullptr}, PathCase{"/accounts\n/1000", nullptr}));

// A NUL anywhere in the path makes devicePath return an empty string.
TEST(DevicePath, ANulNamesNoDevicePath) {
    // No file name holds one; the system would take the path as ending there.
    EXPECT_TRUE(devicePath(QStringLiteral("/accounts/1000/shared/a") + QChar(0) + QStringLiteral("b")).isEmpty());
}

// With no root override, a data folder of tmp/pkg/data gives a device root of tmp/pkg/device, and
// device paths map below it.
TEST(DeviceRoot, DefaultsToADeviceFolderBesideTheDataFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qunsetenv("CORVID_DEVICE_ROOT");
    qputenv("CORVID_DATA_DIR", (tmp.path() + "/pkg/data").toLocal8Bit());
    EXPECT_EQ(corvid::platform::dataDir().toStdString(), (tmp.path() + "/pkg/data").toStdString());
    EXPECT_EQ(corvid::platform::deviceRoot().toStdString(), (tmp.path() + "/pkg/device").toStdString());
    EXPECT_EQ(devicePath("/pps/services/font/settings").toStdString(),
              (tmp.path() + "/pkg/device/pps/services/font/settings").toStdString());
    qunsetenv("CORVID_DATA_DIR");
}

// With no override, dataDir is cleanPath(programDir + "/../../data").
TEST(DataDir, IsTwoLevelsUpFromTheProgramFolderWithoutOverride) {
    qunsetenv("CORVID_DATA_DIR");
    EXPECT_EQ(corvid::platform::dataDir().toStdString(),
              QDir::cleanPath(corvid::platform::programDir() + "/../../data").toStdString());
}

}  // namespace
