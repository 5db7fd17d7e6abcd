/*
 * Checks which paths check_sendable_file lets through and how it classifies the rest. It also
 * checks three helpers that judge a file: mount_table_is_dev reads a mount table to tell /dev from
 * other tmpfs mounts, folder_holds_file searches a folder for a device and inode pair, and
 * make_private_folder creates or narrows a folder to owner-only access. The identity that an Ok
 * check reports is the same device and inode pair that folder_holds_file takes, so a second name
 * for a file inside a folder can be found.
 */
#include "common/private_folder.h"
#include "common/sendable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using corvid::SendableFile;

// The name only labels a failing case; the path is what is checked.
struct SendCase {
    const char *name;
    std::string path;
    SendableFile expected;
};

// Only stored regular files may be sent; kernel files pass for regular files to stat, so
// their file system decides, and a link to one is judged by what it opens.
TEST(SendableFile, OnlyStoredRegularFilesPass) {
    TempDir dir;
    dir.write("notes.txt", "x");
    // No writer ever opens this pipe, so a check that opened it for reading and waited would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // The link has a .txt name, so the name cannot decide; the expected result follows what the
    // link opens.
    ASSERT_EQ(::symlink("/proc/self/environ", dir.file("environ.txt").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("notes.txt").c_str(), dir.file("notes-link.txt").c_str()), 0);
    std::vector<SendCase> cases = {
        {"an ordinary file", dir.file("notes.txt"), SendableFile::Ok},
        {"a link to one", dir.file("notes-link.txt"), SendableFile::Ok},
        {"nothing", dir.file("missing"), SendableFile::Missing},
        {"a folder", dir.path(), SendableFile::NotRegular},
        {"a pipe (never waited for)", dir.file("pipe"), SendableFile::NotRegular},
        {"a device", "/dev/zero", SendableFile::NotRegular},
        {"the environment", "/proc/self/environ", SendableFile::PseudoFileSystem},
        {"a link to it", dir.file("environ.txt"), SendableFile::PseudoFileSystem},
    };
    struct stat st {};
    // This case is added only when the host shows the file as a regular file, so the test still
    // runs where /sys is absent or different.
    if (::stat("/sys/kernel/uevent_seqnum", &st) == 0 && S_ISREG(st.st_mode))
        cases.push_back({"a sysfs file", "/sys/kernel/uevent_seqnum", SendableFile::PseudoFileSystem});
    // /dev/shm is tmpfs below /dev; the process id in the name keeps runs in parallel from sharing
    // a file, and the file is removed after the loop.
    if (::access("/dev/shm", W_OK) == 0) {
        const std::string shm = "/dev/shm/corvid-sendable-test-" + std::to_string(::getpid());
        FILE *f = std::fopen(shm.c_str(), "w");
        if (f) {
            std::fclose(f);
            cases.push_back({"a file below /dev", shm, SendableFile::PseudoFileSystem});
        }
    }
    for (const SendCase &c : cases) {
        const corvid::SendableFileCheck check = corvid::check_sendable_file(c.path);
        EXPECT_EQ(int(check.result), int(c.expected)) << c.name;
    }
    ::unlink(("/dev/shm/corvid-sendable-test-" + std::to_string(::getpid())).c_str());
    // An Ok check also carries the file's identity from stat; the file has a single name here, so
    // its link count is 1.
    const corvid::SendableFileCheck ok = corvid::check_sendable_file(dir.file("notes.txt"));
    ASSERT_EQ(::stat(dir.file("notes.txt").c_str(), &st), 0);
    EXPECT_EQ(ok.device, st.st_dev);
    EXPECT_EQ(ok.inode, st.st_ino);
    EXPECT_EQ(ok.links, 1u);
}

// A device's major and minor numbers, and whether the table should mark that device as /dev.
struct MountCase {
    const char *name;
    unsigned major, minor;
    bool dev;
};

// devtmpfs calls itself tmpfs; the mount table tells /dev (and a bind mount of it) from /tmp.
TEST(SendableFile, MountTableTellsDevFromOtherTmpfs) {
    // In mountinfo layout the third field is major:minor, the fifth is the mount point, and the
    // type follows " - ". Device 0:5 is mounted at /dev and bound elsewhere, and 8:1 is the root
    // disk whose source names /dev/sda1 yet comes out false. The garbage line must not stop the
    // scan.
    const std::string table =
        "22 1 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=4096k\n"
        "23 22 0:21 / /dev/shm rw,nosuid,nodev shared:3 - tmpfs tmpfs rw\n"
        "30 1 0:27 / /tmp rw,nosuid,nodev shared:9 - tmpfs tmpfs rw\n"
        "31 1 0:5 / /home/user/devcopy rw - devtmpfs udev rw\n"
        "40 1 0:40 / /dev rw,nosuid - tmpfs tmpfs rw,mode=755\n"
        "41 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "garbage line\n";
    const MountCase cases[] = {
        {"devtmpfs at /dev", 0, 5, true},          {"/dev/shm", 0, 21, true},      {"/tmp", 0, 27, false},
        {"a container's /dev tmpfs", 0, 40, true}, {"the root disk", 8, 1, false}, {"unknown device", 9, 9, false},
    };
    for (const MountCase &c : cases) EXPECT_EQ(corvid::mount_table_is_dev(table, c.major, c.minor), c.dev) << c.name;
}

// A hard link has a name of its own; only its device and inode give it away.
TEST(SendableFile, FolderSearchFindsASecondNameByIdentity) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("data/db").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("data/files").c_str(), 0700), 0);
    dir.write("data/db/key", "secret");
    dir.write("data/files/photo.jpg", "x");
    dir.write("elsewhere.txt", "x");
    ASSERT_EQ(::symlink(dir.file("elsewhere.txt").c_str(), dir.file("data/link").c_str()), 0);
    struct stat key {
    }, photo{}, elsewhere{};
    ASSERT_EQ(::stat(dir.file("data/db/key").c_str(), &key), 0);
    ASSERT_EQ(::stat(dir.file("data/files/photo.jpg").c_str(), &photo), 0);
    ASSERT_EQ(::stat(dir.file("elsewhere.txt").c_str(), &elsewhere), 0);
    const std::string data = dir.file("data");
    // The key two folders down is found by identity alone, whatever its name.
    EXPECT_TRUE(corvid::folder_holds_file(data, key.st_dev, key.st_ino));
    EXPECT_TRUE(corvid::folder_holds_file(data, photo.st_dev, photo.st_ino));
    // The skip list names data/files, so the photo's identity is not found there.
    EXPECT_FALSE(corvid::folder_holds_file(data, photo.st_dev, photo.st_ino, {dir.file("data/files")}))
        << "a skipped folder is not entered";
    // data/link points to elsewhere.txt, and that target's identity is not found, so the search
    // does not follow links out of the folder.
    EXPECT_FALSE(corvid::folder_holds_file(data, elsewhere.st_dev, elsewhere.st_ino))
        << "a link's target is not inside";
    // A folder that does not exist holds nothing; the call gives false.
    EXPECT_FALSE(corvid::folder_holds_file(dir.file("missing"), key.st_dev, key.st_ino));
}

// The data folder is created owner-only, and an existing one others could enter is narrowed.
TEST(PrivateFolder, CreatedOrNarrowedToOwnerOnly) {
    TempDir dir;
    // The parents a and b do not exist yet; one call creates all three levels.
    ASSERT_TRUE(corvid::make_private_folder(dir.file("a/b/data")));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a/b/data").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::mkdir(dir.file("open").c_str(), 0755), 0);
    // The mode is set again after mkdir because the umask may have narrowed it, so the folder
    // surely starts at 0755.
    ASSERT_EQ(::chmod(dir.file("open").c_str(), 0755), 0);
    ASSERT_TRUE(corvid::make_private_folder(dir.file("open")));
    ASSERT_EQ(::stat(dir.file("open").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    dir.write("plain", "x");
    // A plain file at the path fails, and so does an empty path.
    EXPECT_FALSE(corvid::make_private_folder(dir.file("plain")));
    EXPECT_FALSE(corvid::make_private_folder(""));
}

}  // namespace
