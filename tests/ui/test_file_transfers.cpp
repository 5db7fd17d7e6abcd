// The one owner of files: its queues, what a queue emptied by another screen means for a screen
// that still waits, the pictures kept across runs, and the order of the arrival signals.
#include "support/fake_part_context.h"
#include "ui_kit/avatar_index.h"
#include "ui_kit/file_transfers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

namespace {

QGuiApplication *app() {
    static int argc = 1;
    static char name[] = "file_transfers_test";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *instance = new QGuiApplication(argc, argv);
    return instance;
}

QString writePicture(const QString &path, Qt::GlobalColor colour = Qt::darkCyan) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path) ? path : QString();
}

QVariantMap fileEvent(qint64 id, const QString &path) { return {{"type", "file"}, {"id", id}, {"path", path}}; }

class FileTransfersTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    FileTransfers &files() { return context.files(); }
    QStringList tickAll() {
        for (int i = 0; i < 50 && !files().avatarQueue().waiting().isEmpty(); ++i) files().avatarQueue().onTick();
        for (int i = 0; i < 50 && !files().mediaQueue().waiting().isEmpty(); ++i) files().mediaQueue().onTick();
        return context.takeLines();
    }

    FakePartContext context;
};

TEST_F(FileTransfersTest, EachWantedFileIsAskedForOnceUntilItArrives) {
    EXPECT_TRUE(files().wantAvatar(7).isEmpty());
    EXPECT_TRUE(files().wantAvatar(7).isEmpty());
    files().wantMedia(8);
    files().wantMedia(8);
    files().wantMedia(0);
    files().wantAvatar(-3);
    EXPECT_EQ(tickAll(), (QStringList{"download 7", "download 8"}));
    // Asked again while on its way: nothing new.
    files().wantAvatar(7);
    files().wantMedia(8);
    EXPECT_TRUE(tickAll().isEmpty());
    // An arrival without a path frees the id: the next ask goes out again.
    context.dispatch(fileEvent(8, QString()));
    files().wantMedia(8);
    EXPECT_EQ(tickAll(), QStringList{"download 8"});
}

// A queue emptied by another screen (a chat opened) drops what waited; a screen that still
// shows the missing file asks again and gets it, whatever emptied the queue.
TEST_F(FileTransfersTest, ARequestDroppedWithItsQueueIsAskedAgainWhenStillWanted) {
    for (qint64 id = 1; id <= 5; ++id) files().wantMedia(id);
    files().mediaQueue().onTick();
    EXPECT_EQ(context.takeLines(), QStringList{"download 1"});
    files().dropQueuedMedia();
    EXPECT_TRUE(tickAll().isEmpty());
    for (qint64 id = 1; id <= 5; ++id) files().wantMedia(id);
    EXPECT_EQ(tickAll(), (QStringList{"download 1", "download 2", "download 3", "download 4", "download 5"}));
    // A new chat list keeps the pictures it already asked for.
    files().wantAvatar(40);
    context.dispatch({{"type", "chats_begin"}});
    EXPECT_EQ(tickAll(), QStringList{"download 40"});
}

TEST_F(FileTransfersTest, AnArrivedFileIsKnownAndAnArrivedPictureIsRounded) {
    QSignalSpy media(&files(), &FileTransfers::arrived);
    QSignalSpy pictures(&files(), &FileTransfers::avatarArrived);
    const QString photo = writePicture(context.dir.filePath("files/photo.png"));
    files().wantMedia(11);
    context.dispatch(fileEvent(11, photo));
    EXPECT_EQ(files().mediaPath(11), photo);
    EXPECT_EQ(files().wantMedia(11), photo) << "a known file is not asked for again";
    ASSERT_EQ(media.size(), 1);
    EXPECT_EQ(pictures.size(), 0);

    files().wantAvatar(12);
    context.dispatch(fileEvent(12, photo));
    ASSERT_EQ(pictures.size(), 1);
    const QString rounded = pictures.at(0).at(1).toString();
    EXPECT_NE(rounded, photo);
    EXPECT_TRUE(rounded.startsWith(context.dataDir() + "/avatar-cache/"));
    EXPECT_EQ(QImage(rounded).size(), QSize(144, 144));
    EXPECT_EQ(files().avatarPath(12), rounded);
    EXPECT_EQ(files().wantAvatar(12), rounded);
    EXPECT_TRUE(tickAll().filter("download 12").isEmpty());
    EXPECT_EQ(media.size(), 1) << "a picture is not a media arrival";
}

// A picture made on an earlier run shows at once on the next one, without a download; it is
// fetched again when its source or its copy went away, and forgotten with the account.
TEST_F(FileTransfersTest, PicturesMadeOnAnEarlierRunShowAtOnce) {
    const QString photo = writePicture(context.dir.filePath("files/p21.png"));
    files().wantAvatar(21);
    context.dispatch(fileEvent(21, photo));
    const QString rounded = files().avatarPath(21);
    ASSERT_FALSE(rounded.isEmpty());
    context.takeLines();

    {
        FakePartContext restarted(context.dataDir(), context.appDir());
        EXPECT_EQ(restarted.files().wantAvatar(21), rounded);
        for (int i = 0; i < 3; ++i) restarted.files().avatarQueue().onTick();
        EXPECT_TRUE(restarted.lines.isEmpty());
        EXPECT_TRUE(restarted.files().wantAvatar(22).isEmpty()) << "an id never made is fetched";
    }
    {
        QFile::remove(photo);
        FakePartContext restarted(context.dataDir(), context.appDir());
        EXPECT_TRUE(restarted.files().wantAvatar(21).isEmpty()) << "the source went away";
    }
    writePicture(photo);
    context.dispatch(fileEvent(21, photo));
    ASSERT_FALSE(files().avatarPath(21).isEmpty());
    context.fireLoginReset(true);
    FakePartContext nextAccount(context.dataDir(), context.appDir());
    EXPECT_TRUE(nextAccount.files().wantAvatar(21).isEmpty()) << "another account's ids name other files";
}

TEST(AvatarIndexTest, OnlyGoodEntriesCount) {
    QTemporaryDir dir;
    const QString cache = dir.filePath("avatar-cache");
    const QString source = writePicture(dir.filePath("src/a.png"));
    QDir().mkpath(cache);
    const QString copy = writePicture(cache + "/a-144.png");
    QFile index(cache + "/index.txt");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(QString("garbage line\n"
                        "0\t%1\ta-144.png\n"
                        "5\t%1\t../a-144.png\n"
                        "6\t%1\tmissing.png\n"
                        "7\t%1\ta-144.png\n"
                        "8\t/gone/b.png\ta-144.png\n")
                    .arg(source)
                    .toUtf8());
    index.close();
    AvatarIndex avatars(cache);
    const struct {
        qint64 id;
        QString expected;
        const char *why;
    } cases[] = {
        {7, copy, "a good entry"},
        {0, "", "id below 1"},
        {5, "", "a name outside the folder"},
        {6, "", "the copy is missing"},
        {8, "", "the source is missing"},
        {9, "", "no entry"},
    };
    for (const auto &c : cases) EXPECT_EQ(avatars.roundedPathFor(c.id), c.expected) << c.why;

    // A copy older than its source is made again.
    QFile::setPermissions(source, QFile::permissions(source));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(avatars.roundedPathFor(7).isEmpty());

    // Only copies in the cache folder are remembered.
    avatars.remember(10, source, source);
    avatars.remember(11, QString("a\tb"), copy);
    EXPECT_TRUE(AvatarIndex(cache).roundedPathFor(10).isEmpty());
    EXPECT_TRUE(AvatarIndex(cache).roundedPathFor(11).isEmpty());
}

// The arrival signals go out in one fixed order, the intents after the file's own signal,
// and each intent once.
TEST_F(FileTransfersTest, ArrivalIntentsFollowTheArrivalInTheirOrderOnce) {
    QStringList order;
    FileTransfers &f = files();
    QObject::connect(&f, &FileTransfers::arrived, [&] { order << "arrived"; });
    QObject::connect(&f, &FileTransfers::videoNoteDue, [&] { order << "video note"; });
    QObject::connect(&f, &FileTransfers::videoViewerDue, [&] { order << "viewer"; });
    QObject::connect(&f, &FileTransfers::copyToDownloadsDue, [&](qint64 id) {
        order << "copy";
        f.cancelNotifyOnArrival(id);
    });
    QObject::connect(&f, &FileTransfers::saveAsDue, [&] { order << "save as"; });
    QObject::connect(&f, &FileTransfers::notifyDue, [&] { order << "notify"; });
    QObject::connect(&f, &FileTransfers::pendingFileChanged,
                     [&](qint64, qint64 now) { order << QString("pending %1").arg(now); });
    f.setPendingFileId(30);
    f.notifyOnArrival(30, "x");
    f.saveAsOnArrival(30, "/dest");
    f.copyToDownloadsOnArrival(30, "x");
    f.openVideoOnArrival(30, QSize(1, 1));
    f.playVideoNoteOnArrival(30, 9);
    order.clear();
    context.dispatch(fileEvent(30, "/cache/30"));
    EXPECT_EQ(order, (QStringList{"arrived", "video note", "viewer", "copy", "save as", "pending 0"}));
    order.clear();
    context.dispatch(fileEvent(30, "/cache/30"));
    EXPECT_EQ(order, QStringList{"arrived"});
    EXPECT_FALSE(f.hasIntents());
}

QVariantMap failedEvent(qint64 id) { return {{"type", "file_failed"}, {"id", id}}; }
QVariantMap authState(const char *state) { return {{"type", "auth_state"}, {"state", state}}; }

// A download the backend reports failed ends the wait for it: what the user asked for stops
// (with a toast), a picture fails quietly, and either may be asked for again.
TEST_F(FileTransfersTest, AFailedDownloadEndsTheWaitAndMayBeAskedAgain) {
    struct Case {
        const char *name;
        std::function<void(FileTransfers &, qint64)> ask;
        const char *line;
        bool toast;
    } cases[] = {
        {"a tapped file",
         [](FileTransfers &f, qint64 id) {
             f.setPendingFileId(id);
             f.copyToDownloadsOnArrival(id, "report.pdf");
             f.requestForUser(id);
         },
         "downloadp", true},
        {"a Save as",
         [](FileTransfers &f, qint64 id) {
             f.saveAsOnArrival(id, "/dest/report.pdf");
             f.requestForUser(id);
         },
         "download", true},
        {"a photo its row had queued before the tap",
         [](FileTransfers &f, qint64 id) {
             f.wantMedia(id);
             f.requestForUser(id);
         },
         "download", true},
        {"a picture", [](FileTransfers &f, qint64 id) { f.wantAvatar(id); }, "download", false},
        {"a thumbnail", [](FileTransfers &f, qint64 id) { f.wantMedia(id); }, "download", false},
    };
    qint64 id = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        QSignalSpy failed(&files(), &FileTransfers::failed);
        c.ask(files(), id);
        const QStringList asked{QString("%1 %2").arg(c.line).arg(id)};
        EXPECT_EQ(tickAll(), asked);
        context.takeToasts();
        const qint64 pending = files().pendingFileId();
        context.dispatch(failedEvent(id));
        EXPECT_EQ(files().pendingFileId(), pending == id ? 0 : pending) << "another file's wait goes on";
        EXPECT_FALSE(files().intentsFor(id).any());
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.at(0).at(0).toLongLong(), id);
        EXPECT_EQ(context.takeToasts(), c.toast ? QStringList{"Download failed"} : QStringList{});
        EXPECT_TRUE(tickAll().isEmpty()) << "nothing is asked again on its own";
        c.ask(files(), id);
        EXPECT_EQ(tickAll(), asked) << "a new ask goes out";
    }
}

// The login lost without a logout (the backend restarted): nothing goes out until the backend
// is Ready, then what the old backend took and never delivered, what still waited and what the
// user waits for go out; a logout forgets all of it.
TEST_F(FileTransfersTest, ARestartedBackendIsAskedAgainForWhatIsStillWanted) {
    FileTransfers &f = files();
    for (qint64 id = 1; id <= 3; ++id) f.wantAvatar(id);
    f.avatarQueue().onTick();
    f.setPendingFileId(50);
    f.copyToDownloadsOnArrival(50, "report.pdf");
    f.requestForUser(50);
    f.mediaQueue().onTick();
    EXPECT_EQ(context.takeLines(), (QStringList{"download 1", "downloadp 50"}));
    f.saveAsOnArrival(51, "/dest/photo.jpg");
    f.requestForUser(51);
    f.openVideoOnArrival(52, QSize(2, 2));
    f.requestForUser(52);

    context.fireLoginReset(false);
    f.dropQueuedMedia();  // the chat closes with the login
    f.wantAvatar(4);      // a screen asks meanwhile
    for (const char *state : {"WaitZuvovParameters", "Unknown"}) {
        context.dispatch(authState(state));
        context.fireLoginReset(false);
        EXPECT_TRUE(tickAll().isEmpty()) << state << ": a backend that is not ready gets no downloads";
    }
    EXPECT_EQ(f.pendingFileId(), 50);
    context.dispatch(authState("Ready"));
    EXPECT_EQ(tickAll(), (QStringList{"download 1", "download 2", "download 3", "download 4", "downloadp 50",
                                      "download 51", "download 52"}));
    EXPECT_TRUE(f.intentsFor(50).copyToDownloads);
    EXPECT_TRUE(f.intentsFor(51).saveAs);
    EXPECT_FALSE(f.intentsFor(52).videoViewer) << "the viewer closed with its screen";
    context.dispatch(fileEvent(50, "/cache/50"));
    EXPECT_EQ(f.pendingFileId(), 0);

    // A logout forgets what the account wanted.
    f.wantAvatar(8);
    f.requestForUser(53);
    f.saveAsOnArrival(53, "/dest/x");
    context.fireLoginReset(true);
    context.dispatch(authState("Ready"));
    EXPECT_TRUE(tickAll().isEmpty());
    EXPECT_FALSE(f.hasIntents());
}

// A file whose file went away since it arrived is fetched again by the next screen that wants
// it, instead of being handed out as a path to nothing.
TEST_F(FileTransfersTest, AFileRemovedSinceItArrivedIsAskedForAgain) {
    const QString photo = writePicture(context.dir.filePath("files/gone.png"));
    files().wantMedia(12);
    EXPECT_EQ(tickAll(), QStringList{"download 12"});
    context.dispatch(fileEvent(12, photo));
    EXPECT_EQ(files().wantMedia(12), photo);
    EXPECT_TRUE(tickAll().isEmpty()) << "a file on the device is not fetched";
    ASSERT_TRUE(QFile::remove(photo));
    EXPECT_TRUE(files().wantMedia(12).isEmpty());
    EXPECT_TRUE(files().mediaPath(12).isEmpty()) << "the path to nothing is forgotten";
    EXPECT_EQ(tickAll(), QStringList{"download 12"});
}

// What the user waits for stays in the queue whatever a screen or a low-memory warning drops:
// a grid scrolled away keeps it, and a request the warning dropped before it went out is told
// to the screens so the one still waiting asks again; a request already on its way is not.
TEST_F(FileTransfersTest, AFileTheUserWaitsForIsNotDroppedUnnoticed) {
    FileTransfers &f = files();
    f.wantMedia(20);
    f.wantMedia(21);
    f.requestForUser(21);
    EXPECT_TRUE(f.dropWaitingMedia(20)) << "a row's file leaves with its row";
    EXPECT_FALSE(f.dropWaitingMedia(21)) << "the user waits for it";
    EXPECT_TRUE(f.isMediaQueued(21));

    f.wantMedia(22);
    f.mediaQueue().onTick();  // 21 goes out; 22 still waits
    EXPECT_EQ(context.takeLines(), QStringList{"download 21"});
    f.wantMedia(23);
    QSignalSpy dropped(&f, &FileTransfers::unsentMediaDropped);
    context.fireLowMemory();
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped.at(0).at(0).value<QList<qint64>>(), (QList<qint64>{22, 23}));
    EXPECT_TRUE(tickAll().isEmpty());
    context.fireLowMemory();
    EXPECT_EQ(dropped.size(), 1) << "an empty queue drops nothing";
}

}  // namespace
