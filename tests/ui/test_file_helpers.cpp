// The file helpers on their own: names from messages made safe, copies that never replace a
// file and never show under their name before they are whole, the pickers' answers, the open
// action's MIME types and transfer modes, size texts, the cache folder's size and deletion, and
// the video surface's fit.
#include "files/file_paths.h"
#include "files/file_types.h"
#include "files/safe_copy.h"
#include "support/cut_short_write.h"
#include "ui_kit/file_name_text.h"
#include "viewers/video_fit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Makes the parent folders first, so a test can write a nested path in one call. The ASSERT
// returns only from this helper, not from the test that called it. The file is closed when f goes
// out of scope.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as a marker text rather than as empty. An expected empty
// content or an expected byte array therefore never matches a missing file by accident.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every regular file and link below root, relative.
QStringList treeOf(const QString &root) {
    // Folders themselves are never listed, only what lies in them. An empty folder adds nothing,
    // so folders a copy creates do not show up in a comparison.
    QStringList out;
    QDir dir(root);
    // Hidden and System are included, so hidden temporary files and broken links are listed too.
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // A link to a folder is listed as one entry and not entered. A loop of links cannot
        // recurse, and a link's target outside root is not listed.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString &below : treeOf(info.filePath())) out << info.fileName() + "/" + below;
        } else {
            out << info.fileName();
        }
    }
    // Sorted, so comparisons do not depend on the order the directory returns.
    out.sort();
    return out;
}

}  // namespace

// The second argument of safeFileName shows up in the fallback name: when nothing usable is left
// ("." or "" or "dir/"), the result is "file_7".
TEST(SafeFileNames, NamesFromMessagesKeepOnlyAHarmlessLastPart) {
    // 300 plus 4 characters, all one byte in UTF-8, so 304 bytes, well above the 255-byte limit.
    const QString longName = QString(300, QChar('a')) + ".pdf";
    // 200 characters at 2 bytes each come to 400 bytes. The expected cut for the ".docx" case is
    // 125 times 2 plus 5, which is 255 bytes.
    const QString multiByte = QString(200, QChar(0x00e9));  // 2 bytes each in UTF-8
    const struct {
        QString given;
        QString expected;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../evil.sh", "evil.sh"},
        {"..\\..\\evil.bat", "evil.bat"},
        {QString::fromUtf8("invoice\u202Efdp.exe"), "invoicefdp.exe"},
        {QString::fromUtf8("a\u2066b\u2069c"), "abc"},
        {QStringLiteral("tab\there\nnul") + QChar(0) + "x", "tabherenulx"},
        {"...hidden", "hidden"},
        {".", "file_7"},
        {"..", "file_7"},
        {"", "file_7"},
        {"dir/", "file_7"},
        {"  spaced name.txt  ", "spaced name.txt"},
        {QString::fromUtf8("a\u200Fb\u200Ec\u061Cd.txt"), "abcd.txt"},
        // A 255-byte cut keeps the extension, at a character boundary of the base.
        {longName, QString(251, QChar('a')) + ".pdf"},
        {QString(200, QChar(0x00e9)) + ".docx", QString(125, QChar(0x00e9)) + ".docx"},
        {QString(300, QChar('b')) + QString::fromUtf8("\u202E") + ".txt", QString(251, QChar('b')) + ".txt"},
        // An "extension" that leaves no room for the name is no extension: a plain cut.
        {"a." + QString(300, QChar('x')), "a." + QString(253, QChar('x'))},
    };
    // Each failure prints the input it came from.
    for (const auto &c : cases) EXPECT_EQ(files::safeFileName(c.given, 7), c.expected) << c.given.toStdString();

    // 251 plus ".pdf" is exactly 255 bytes, so the cut uses the whole limit when the characters
    // allow it.
    const QString cut = files::safeFileName(longName, 7);
    EXPECT_EQ(cut.toUtf8().size(), 255);

    // What the screens show: the same characters gone, nothing cut.
    EXPECT_EQ(file_name_for_display(QString::fromUtf8(" invoice\u202Efdp.exe ")), "invoicefdp.exe");
    EXPECT_EQ(file_name_for_display(QString::fromUtf8("a\u2066b\u2069c\u202Ad\u202Ce")), "abcde");
    EXPECT_EQ(file_name_for_display(longName), longName);
    EXPECT_EQ(file_name_for_display(QString::fromUtf8("\u05D0\u05D1.pdf")), QString::fromUtf8("\u05D0\u05D1.pdf"))
        << "right-to-left letters themselves stay";
    // Without an extension, 128 characters would take 256 bytes. So the cut stops at 127
    // characters, 254 bytes, one byte short of the limit rather than splitting a character.
    const QString cutWide = files::safeFileName(multiByte, 7);
    EXPECT_LE(cutWide.toUtf8().size(), 255);
    EXPECT_EQ(cutWide, QString(127, QChar(0x00e9))) << "cut at a character boundary";
    // Nor inside a character made of several: a ZWJ family (25 bytes) across the limit.
    const char32_t family[] = {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466};
    // Seven code points: four emoji of 4 bytes and three joiners of 3 bytes, 25 bytes in all. 240
    // plus 25 is 265, over 255, so the whole cluster is dropped and the 240 'f's remain.
    const QString withFamily = QString(240, QChar('f')) + QString::fromUcs4(family, 7);
    EXPECT_EQ(files::safeFileName(withFamily, 7), QString(240, QChar('f')));
}

// The counter goes before the last extension only: "backup.tar.gz" becomes "backup.tar (3).gz".
TEST(SafeFileNames, ClashNamesCountBeforeTheExtension) {
    EXPECT_EQ(files::clashName("report.pdf", 1), "report (1).pdf");
    EXPECT_EQ(files::clashName("report.pdf", 2), "report (2).pdf");
    EXPECT_EQ(files::clashName("notes", 1), "notes (1)");
    EXPECT_EQ(files::clashName("backup.tar.gz", 3), "backup.tar (3).gz");
    // " (999)" adds 6 bytes to a 255-byte name. The base must give way so the result still fits in
    // 255 bytes.
    EXPECT_LE(files::clashName(QString(255, 'a'), 999).toUtf8().size(), 255);
}

// Each test gets a fresh temporary folder. Device paths the copy code builds resolve under its
// "device" subfolder, as the expected paths below show.
class CopyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The environment variable stays set for the rest of the process, so each SetUp sets it
        // again for its own folder.
        qputenv("CORVID_DEVICE_ROOT", (dir.path() + "/device").toUtf8());
        source = dir.path() + "/data/files/documents/12_report.pdf";
        writeFile(source, "%PDF-1.4 the report");
    }
    QTemporaryDir dir;
    QString source;
};

// Both "report.pdf" and "report (1).pdf" are taken, so the copy must land as "report (2).pdf" and
// leave both older contents as they were.
TEST_F(CopyFixture, CopiesNeverReplaceAFile) {
    const QString target = dir.path() + "/device/accounts/1000/shared/documents";
    writeFile(target + "/report.pdf", "older");
    writeFile(target + "/report (1).pdf", "older too");
    const QString written = files::copyFileToPath(source, target + "/report.pdf");
    // Compared with the canonical folder path: the returned path is resolved through any links in
    // the temporary folder's path.
    EXPECT_EQ(written, QFileInfo(target).canonicalFilePath() + "/report (2).pdf");
    EXPECT_EQ(readFile(written), "%PDF-1.4 the report");
    EXPECT_EQ(readFile(target + "/report.pdf"), "older");
    EXPECT_EQ(readFile(target + "/report (1).pdf"), "older too");

    // A folder as the destination gets the source's name; a file URL works as a path.
    const QString intoFolder = files::copyFileToPath("file://" + source, "file://" + target);
    // The destination is a folder, so the copy takes the source's own name, "12_report.pdf".
    EXPECT_EQ(QFileInfo(intoFolder).fileName(), "12_report.pdf");
}

TEST_F(CopyFixture, AllClashNamesTakenFailsWithoutWriting) {
    // x.txt plus x (1) to x (999) make 1000 files, so every clash name up to 999 is taken.
    const QString folder = dir.path() + "/full";
    writeFile(folder + "/x.txt", "0");
    for (int n = 1; n <= 999; ++n) writeFile(folder + QStringLiteral("/x (%1).txt").arg(n), "0");
    // With no free name the copy returns empty. The folder still lists exactly the 1000 visible
    // files, and x.txt keeps its content.
    EXPECT_TRUE(files::copyIntoFolder(source, folder, "x.txt").isEmpty());
    EXPECT_EQ(readFile(folder + "/x.txt"), "0");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1000);
}

TEST_F(CopyFixture, ALinkPlantedUnderTheNameIsNotFollowed) {
    const QString folder = dir.path() + "/links";
    QDir().mkpath(folder);
    const QString outside = dir.path() + "/outside.txt";
    writeFile(outside, "keep");
    // A link under the wanted name counts as a taken name. Writing through it would change
    // outside.txt.
    ASSERT_EQ(::symlink(outside.toUtf8().constData(), (folder + "/a.txt").toUtf8().constData()), 0);
    const QString written = files::copyIntoFolder(source, folder, "a.txt");
    EXPECT_EQ(QFileInfo(written).fileName(), "a (1).txt");
    EXPECT_EQ(readFile(outside), "keep");
}

TEST_F(CopyFixture, RowTapCopiesLandInTheProductFolderUnderTheSafeName) {
    // Snapshot of every file under the temporary folder, hidden ones included, before the copy.
    const QString before = treeOf(dir.path()).join(",");
    // "../../evil.sh" is reduced to its last part, as safeFileName does above.
    const QString copy = files::copyFileToSharedDownloads(12, source, "../../evil.sh");
    const QString folder = dir.path() + "/device/accounts/1000/shared/downloads/Nimbo";
    EXPECT_EQ(copy, QFileInfo(folder).canonicalFilePath() + "/evil.sh");
    QStringList after = treeOf(dir.path());
    after.removeAll("device/accounts/1000/shared/downloads/Nimbo/evil.sh");
    // Only the one copy may be new; a leftover temporary file would appear here.
    EXPECT_EQ(after.join(","), before) << "nothing else was written";
    // A source already in the folder is the copy itself.
    EXPECT_EQ(files::copyFileToSharedDownloads(12, copy, "evil.sh"), copy);
    // No usable source, no copy.
    EXPECT_TRUE(files::copyFileToSharedDownloads(12, dir.path(), "x").isEmpty());
    // A folder as the source, or a first argument of 0, yields no copy.
    EXPECT_TRUE(files::copyFileToSharedDownloads(0, source, "x").isEmpty());
}

// What a copy cut short leaves: nothing under the name the user looks for, at most a hidden
// temporary file that the next start removes; the next copy then gets the name itself.
TEST_F(CopyFixture, ACopyCutShortLeavesNoFileUnderItsName) {
    using corvid_test::CutShort;
    // 1 MiB with a byte pattern that keeps changing (i times 7, wrapping), so a cut or shifted
    // copy cannot compare equal to it.
    QByteArray big(1 << 20, '\0');
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    const QString bigSource = dir.path() + "/data/files/documents/12_big.pdf";
    writeFile(bigSource, big);
    const QString folder = dir.path() + "/device/accounts/1000/shared/downloads/Nimbo";
    const QString documents = dir.path() + "/device/accounts/1000/shared/documents";
    const struct {
        const char *name;
        CutShort how;
        std::function<QString()> copy;
        QString target;
        int leftover;  // temporary files the cut copy leaves
    } cases[] = {
        {"downloads copy killed", CutShort::Killed,
         [&] { return files::copyFileToSharedDownloads(12, bigSource, "big.pdf"); }, folder + "/big.pdf", 1},
        {"downloads copy on a full disk", CutShort::DiskFull,
         [&] { return files::copyFileToSharedDownloads(12, bigSource, "big.pdf"); }, folder + "/big.pdf", 0},
        {"save as killed", CutShort::Killed, [&] { return files::copyFileToPath(bigSource, documents + "/big.pdf"); },
         documents + "/big.pdf", 1},
    };
    for (const auto &c : cases) {
        // Each case starts with no device folder, so no target folder and no leftovers from the
        // case before.
        QDir(dir.path() + "/device").removeRecursively();
        const corvid_test::CutShortEnd end =
            corvid_test::run_cut_short(256 * 1024, c.how, [&] { return !c.copy().isEmpty(); });
        // A killed copy can only be seen as killed. A copy on a full disk must finish and report
        // false.
        if (c.how == CutShort::Killed) {
            EXPECT_TRUE(end.killed) << c.name;
        } else {
            EXPECT_TRUE(end.reported && !end.result) << c.name << ": the copy reports its failure";
        }
        const QString inFolder = QFileInfo(c.target).path();
        // QDir::Files without Hidden: the user's view of the folder must be empty.
        EXPECT_EQ(QDir(inFolder).entryList(QDir::Files), QStringList()) << c.name << ": nothing under a visible name";
        // A killed copy leaves its one hidden temporary file; a copy that saw the full disk leaves
        // none.
        EXPECT_EQ(QDir(inFolder).entryList(QDir::Files | QDir::Hidden).size(), c.leftover) << c.name;

        // The cleanup returns how many files it removed, which must equal the leftovers. After it,
        // the next copy gets "big.pdf" itself, not "big (1).pdf".
        EXPECT_EQ(files::removeUnfinishedCopies(files::copyFolders()), c.leftover) << c.name;
        EXPECT_EQ(QDir(inFolder).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.name;
        const QString whole = c.copy();
        EXPECT_EQ(whole, QFileInfo(inFolder).canonicalFilePath() + "/big.pdf") << c.name;
        // readFile's marker text can never equal the 1 MiB pattern, so an unreadable copy fails
        // here.
        EXPECT_TRUE(readFile(whole) == big) << c.name << ": the copy is whole";
    }
}

// Temporary files of unfinished copies go at the start; a copy another running program is
// still writing, a user's own hidden files and anything in a folder below stay.
TEST_F(CopyFixture, TheStartRemovesOnlyUnfinishedCopies) {
    const QString nimbo = dir.path() + "/device/accounts/1000/shared/downloads/Nimbo";
    const QString documents = dir.path() + "/device/accounts/1000/shared/documents";
    // The child exits at once and is reaped, so its pid belongs to no running process when the
    // names below are written.
    const pid_t gone = ::fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // The temporary names carry a pid: ".corvid-copy-<pid>-<tag>.part".
    const QString deadWriter = QStringLiteral(".corvid-copy-%1-k2j.part").arg(gone);
    // This process's own pid counts as an earlier run's leftover, since this process has no copy
    // running at this point.
    const QString ownEarlierRun = QStringLiteral(".corvid-copy-%1-7x.part").arg(::getpid());
    // The parent process is still running, so its file counts as a copy still being written and
    // must stay.
    const QString running = QStringLiteral(".corvid-copy-%1-9q.part").arg(::getppid());
    writeFile(nimbo + "/" + deadWriter, "half of it");
    writeFile(documents + "/" + ownEarlierRun, "half");
    // A name with no pid in it counts as having no writer and is removed.
    writeFile(documents + "/.corvid-copy-x.part", "no writer");
    writeFile(nimbo + "/" + running, "being written");
    writeFile(nimbo + "/big.pdf", "whole");
    writeFile(nimbo + "/.notes.part", "the user's");
    // Only files directly in a copy folder are looked at; the one in "older" stays.
    writeFile(nimbo + "/older/.corvid-copy-1-a.part", "below");
    // Three go: the dead writer's file, the own pid's file and the file with no pid. The user's
    // ".notes.part" does not match the pattern.
    EXPECT_EQ(files::removeUnfinishedCopies(files::copyFolders()), 3);
    EXPECT_EQ(treeOf(nimbo), (QStringList{running, ".notes.part", "big.pdf", "older/.corvid-copy-1-a.part"}));
    // Both of its files went; the folder itself is not listed by treeOf.
    EXPECT_EQ(treeOf(documents), QStringList());
}

// Device paths starting at /accounts are mapped under the device root. File URLs are
// percent-decoded, and doubled slashes and "." parts collapse. Leading blanks are trimmed, but
// trailing blanks, tabs and line feeds stay part of the name. Paths already under the root, and
// other absolute paths, come back as given.
TEST(PickedPaths, DevicePathsAreMappedAndClimbsAreRefused) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/device";
    qputenv("CORVID_DEVICE_ROOT", root.toUtf8());
    const QString shared = root + "/accounts/1000/shared";
    const struct {
        QString answer;
        QString path;
    } cases[] = {
        {"/accounts/1000/shared/documents/a.pdf", shared + "/documents/a.pdf"},
        {"file:///accounts/1000/shared/documents/a%20b.pdf", shared + "/documents/a b.pdf"},
        {"  /accounts/1000/shared//misc/./a.pdf", shared + "/misc/a.pdf"},
        // A name keeps what it holds, at its end too: blanks, tabs, line feeds.
        {"/accounts/1000/shared/misc/a.pdf ", shared + "/misc/a.pdf "},
        {QStringLiteral("/accounts/1000/shared/misc/a\nb"), shared + "/misc/a\nb"},
        {QStringLiteral("/accounts/1000/shared/misc/a\tb\n"), shared + "/misc/a\tb\n"},
        {QStringLiteral("file:///accounts/1000/shared/misc/a%0Ab%09"), shared + "/misc/a\nb\t"},
        {shared + "/photos/p.jpg", shared + "/photos/p.jpg"},
        {"/tmp/elsewhere.txt", "/tmp/elsewhere.txt"},
        // Climbs: refused whatever they would have become.
        {"/accounts/1000/shared/misc/../../../../x.txt", ""},
        {"/accounts/1000/shared/misc/../../../../../etc/passwd", ""},
        {"file:///accounts/1000/shared/misc/../../../../x.txt", ""},
        {"file:///accounts/1000/shared/misc/%2E%2E/%2E%2E/%2E%2E/%2E%2E/x.txt", ""},
        {"/accounts/1000/shared/misc/../documents/a.pdf", ""},
        {shared + "/misc/../../../../../x.txt", ""},
        {"/accounts/1000/shared/misc/..", ""},
        {"", ""},
        {QStringLiteral("/accounts/1000/shared/misc/\n/../../../../x.txt"), ""},
    };
    // Any ".." part is refused, even one that would stay inside shared ("misc/../documents"), one
    // written as %2E%2E, or one after a line-feed part. An empty answer gives an empty path.
    for (const auto &c : cases) EXPECT_EQ(files::pickedPath(c.answer), c.path) << c.answer.toStdString();
}

TEST(FileTypes, MimeTypesAndTransferModes) {
    qputenv("CORVID_DEVICE_ROOT", "/tmp/corvid-device-root");
    const struct {
        const char *path;
        const char *mime;
    } cases[] = {
        {"/x/report.pdf", "application/pdf"},
        {"/x/Report.PDF", "application/pdf"},
        {"/x/backup.tar.gz", "application/gzip"},
        {"/x/README", "application/octet-stream"},
        {"/x/voice.oga", "application/octet-stream"},
        {"/x/a.JPEG", "image/jpeg"},
        {"/x/clip.mp4", "video/mp4"},
        {"/x/t.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"/x.d/noext", "application/octet-stream"},
    };
    // The extension is matched without regard to case, and only the last one counts (".tar.gz" is
    // gzip). An unknown extension, no extension, or a dot only in a folder name gives
    // octet-stream.
    for (const auto &c : cases) EXPECT_EQ(files::mimeTypeForPath(c.path), c.mime) << c.path;
    // 1 for paths under the root's shared folder, 2 otherwise. "sharedX" gets 2, so the match is
    // by whole folder name, not by text prefix.
    EXPECT_EQ(files::transferModeForPath("/tmp/corvid-device-root/accounts/1000/shared/documents/a.pdf"), 1);
    EXPECT_EQ(files::transferModeForPath("/home/u/data/cache/zuvov-files/documents/a.pdf"), 2);
    EXPECT_EQ(files::transferModeForPath("/tmp/corvid-device-root/accounts/1000/sharedX/a.pdf"), 2);
}

TEST(FileTypes, SizeTexts) {
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1.0 KB"},
                 {1536, "1.5 KB"},
                 {1048575, "1024.0 KB"},
                 {1048576, "1.0 MB"},
                 {1073741823, "1024.0 MB"},
                 {1073741824, "1.00 GB"},
                 {5368709120, "5.00 GB"}};
    // Units step at 1024. Each unit keeps counting up to the next step, so 1048575 bytes round to
    // "1024.0 KB" rather than "1.0 MB". GB shows two decimals.
    for (const auto &c : cases) EXPECT_EQ(files::sizeText(c.bytes), c.text) << c.bytes;
}

// The size follows links, to folders and to files, and counts a folder reached twice once: a
// loop back to the top and a second link to the same folder add nothing.
TEST(FilesCacheFolder, SizeSkipsHiddenFollowsLinksOnceAndClearKeepsTheirTargets) {
    QTemporaryDir dir;
    const QString cache = dir.path() + "/cache";
    writeFile(cache + "/photos/1.jpg", QByteArray(1000, 'x'));
    writeFile(cache + "/documents/2.pdf", QByteArray(24, 'x'));
    writeFile(cache + "/.hidden", QByteArray(500, 'x'));
    const QString outside = dir.path() + "/outside";
    writeFile(outside + "/big.bin", QByteArray(4096, 'x'));
    writeFile(dir.path() + "/loose.bin", QByteArray(7, 'x'));
    auto link = [](const QString &target, const QString &at) {
        return ::symlink(target.toUtf8().constData(), at.toUtf8().constData());
    };
    ASSERT_EQ(link(outside, cache + "/linked"), 0);
    ASSERT_EQ(link(outside, cache + "/documents/linked-again"), 0);
    ASSERT_EQ(link(cache, cache + "/photos/loop"), 0);
    ASSERT_EQ(link(dir.path() + "/loose.bin", cache + "/loose-link"), 0);
    ASSERT_EQ(link(dir.path() + "/nowhere", cache + "/dangling"), 0);
    ASSERT_EQ(link(cache, dir.path() + "/cache-link"), 0);
    const struct {
        QString path;
        qint64 bytes;
    } sizes[] = {
        {cache, 1000 + 24 + 4096 + 7},
        {dir.path() + "/cache-link", 1000 + 24 + 4096 + 7},
        {cache + "/photos", 1000 + 24 + 4096 + 7},  // through the loop to the top, each folder once
        {cache + "/photos/1.jpg", 1000},
        {cache + "/loose-link", 7},
        {cache + "/dangling", 0},
        {cache + "/missing", 0},
    };
    // A dangling link and a missing path both count as 0 bytes.
    for (const auto &c : sizes) EXPECT_EQ(files::dirSizeBytes(c.path), c.bytes) << c.path.toStdString();

    // "photos" holds a link back to cache. Removing the tree must drop that link without following
    // it, or cache would go too.
    EXPECT_TRUE(files::removeTree(cache + "/photos"));
    // Removing a link to a folder removes the link only; big.bin outside stays.
    EXPECT_TRUE(files::removeTree(cache + "/linked"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/photos"));
    EXPECT_EQ(readFile(outside + "/big.bin").size(), 4096) << "a link's target stays";
    // A path that does not exist counts as removed.
    EXPECT_TRUE(files::removeTree(cache + "/missing"));
    // A folder with a hidden entry inside cannot go.
    writeFile(cache + "/documents/.lock", "x");
    // The hidden ".lock" keeps the folder and makes the call fail, yet the visible 2.pdf is gone
    // anyway.
    EXPECT_FALSE(files::removeTree(cache + "/documents"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/documents/2.pdf"));
}

// Emptying the cache folder reports success only when everything listed went: a folder that is
// a link is not entered (its target stays). Special files (a pipe, a socket) are left where they
// are and do not make the clear a failure, also inside a subfolder that then has to stay.
struct EmptyFolderCase {
    // Shown in failure messages.
    const char *name;
    // Builds the case's files in a fresh folder; the outside folder with big.bin already exists.
    std::function<void(const QString &cache, const QString &outside)> prepare;
    // The value emptyFolder must return.
    bool result;
    // Listed sorted, compared with the sorted listing.
    QStringList leftInCache;  // entries still there afterwards, hidden ones included
};

TEST(FilesCacheFolder, EmptyingReportsWhetherEverythingWent) {
    // ASSERTs inside a prepare lambda return only from that lambda, not from the test.
    const std::vector<EmptyFolderCase> cases = {
        {"files and folders",
         [](const QString &cache, const QString &) {
             writeFile(cache + "/photos/1.jpg", "x");
             writeFile(cache + "/2.pdf", "x");
         },
         true,
         {}},
        {"no folder yet", [](const QString &, const QString &) {}, true, {}},
        {"only hidden entries",
         [](const QString &cache, const QString &) { writeFile(cache + "/.keep", "x"); },
         true,
         {".keep"}},
        {"a subfolder holding a hidden entry",
         [](const QString &cache, const QString &) { writeFile(cache + "/docs/.lock", "x"); },
         false,
         {"docs"}},
        {"a link inside goes, its target stays",
         [](const QString &cache, const QString &outside) {
             QDir().mkpath(cache);
             // The link at the top of cache must go without its target being emptied.
             ASSERT_EQ(::symlink(outside.toUtf8().constData(), (cache + "/linked").toUtf8().constData()), 0);
         },
         true,
         {}},
        {"the folder itself a link",
         [](const QString &cache, const QString &outside) {
             // cache is itself a link to outside. Emptying fails, and big.bin still shows through
             // the link because nothing in the target is removed.
             ASSERT_EQ(::symlink(outside.toUtf8().constData(), cache.toUtf8().constData()), 0);
         },
         false,
         {"big.bin"}},
        {"a pipe inside",
         [](const QString &cache, const QString &) {
             writeFile(cache + "/1.jpg", "x");
             ASSERT_EQ(::mkfifo((cache + "/pipe").toUtf8().constData(), 0600), 0);
         },
         true,
         {"pipe"}},
        {"a pipe and a socket in a subfolder",
         [](const QString &cache, const QString &) {
             writeFile(cache + "/sub/1.jpg", "x");
             ASSERT_EQ(::mkfifo((cache + "/sub/pipe").toUtf8().constData(), 0600), 0);
             // A socket bound to a path leaves a socket file on disk that stays after close.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             const QByteArray at = QFile::encodeName(cache + "/sub/sock");
             // Strictly less leaves at least one zero byte in the zeroed address, so the path
             // stays terminated.
             ASSERT_LT(size_t(at.size()), sizeof addr.sun_path);
             std::memcpy(addr.sun_path, at.constData(), size_t(at.size()));
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
             ::close(fd);
         },
         true,
         {"sub"}},
        {"a subfolder holding a pipe and a hidden entry",
         [](const QString &cache, const QString &) {
             writeFile(cache + "/sub/.lock", "x");
             ASSERT_EQ(::mkfifo((cache + "/sub/pipe").toUtf8().constData(), 0600), 0);
         },
         false,
         {"sub"}},
        {"the folder a plain file", [](const QString &cache, const QString &) { writeFile(cache, "x"); }, false, {}},
    };
    // Each case gets its own temporary folder, so no case sees another's leftovers.
    for (const EmptyFolderCase &c : cases) {
        QTemporaryDir dir;
        const QString cache = dir.path() + "/cache";
        const QString outside = dir.path() + "/outside";
        writeFile(outside + "/big.bin", QByteArray(4096, 'x'));
        c.prepare(cache, outside);
        EXPECT_EQ(files::emptyFolder(cache), c.result) << c.name;
        // On a plain file, as in the last case, QDir lists nothing, so an empty list is expected
        // there.
        QStringList left = QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        EXPECT_EQ(left, c.leftInCache) << c.name;
        EXPECT_EQ(readFile(outside + "/big.bin").size(), 4096) << c.name << ": a link's target stays";
    }
}

TEST(VideoSurface, FitsTheVideoIntoTheBody) {
    const struct {
        QSizeF body;
        int w, h;
        QSizeF fit;
    } cases[] = {
        {{720, 1000}, 1920, 1080, {720, 405}}, {{720, 1000}, 1080, 1920, {562.5, 1000}},
        {{720, 1000}, 0, 0, {720, 1000}},      {{720, 1000}, -5, 100, {720, 1000}},
        {{720, 1000}, 100000, 1, {720, 1}},
    };
    for (const auto &c : cases) {
        const QSizeF got = fitVideoSurface(c.body, c.w, c.h);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so 562.5 need not be bit-exact.
        EXPECT_DOUBLE_EQ(got.width(), c.fit.width()) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(got.height(), c.fit.height()) << c.w << "x" << c.h;
    }
}
