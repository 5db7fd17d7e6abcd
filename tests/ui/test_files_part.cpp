// The files part against the real conversation part, its history and chat page, with the fake
// context, wired as the application wires them: the pending file and its progress, the
// arrival intents in their order, row and icon taps, Save as through the stand-in's picker,
// attaching, the row touch window, and the files cache's reset. Queue ticks are fired by the
// test, never waited for.
#include "chats/chat_list_controller.h"
#include "conversation_wiring_test_support.h"
#include "conversation/composer/composer_controller.h"
#include "conversation/conversation_controller.h"
#include "event_link/command_lines.h"
#include "conversation/history/message_history.h"
#include "files/attach_picker.h"
#include "files/files_cache_page.h"
#include "files/files_part.h"
#include "files/save_as_picker.h"
#include "messages/message_item_provider.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"
#include "support/fake_part_context.h"
#include "support/peer_pictures.h"
#include "ui_kit/file_transfers.h"
#include "viewers/photo_viewer.h"
#include "viewers/video_viewer.h"
#include "widget_app_test_support.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pickers/FilePicker.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace bb::cascades;

namespace {

QTemporaryDir &root() {
    static QTemporaryDir dir;
    return dir;
}

Application *app() {
    return widget_test::ensureCascadesApp("files_part_test",
                                          {{"CORVID_DATA_DIR", root().path() + "/data"},
                                           {"CORVID_DEVICE_ROOT", root().path() + "/device"},
                                           {"CORVID_PLATFORM_TRACE", root().path() + "/trace.jsonl"}});
}

QList<QJsonObject> traceOf(const QString &kind) {
    QList<QJsonObject> out;
    QFile f(root().path() + "/trace.jsonl");
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("kind").toString() == kind) out.append(o);
    }
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class FilesFixture : public ::testing::Test, public conversation_test::ChatListAndConversation {
public:
    void SetUp() override {
        app();
        makeParts(host);
        cacheDir = root().path() + "/data/cache/zuvov-files";
        host.filesFolder = cacheDir;
        host.mainScreen = conversation->chatScreen().chatScreen;
        files = std::make_unique<FilesPart>(host);
        host.nowMs = 1000;
        connectConversation();
        host.screens = {chatList->screen(), conversation->chatScreen().chatScreen, files->photoViewer().screen(),
                        files->videoViewer().screen(), files->filesCachePage().screen()};
        host.showOnlyScreen(conversation->chatScreen().chatScreen);
        // The downloads folder and the shared folders start empty.
        QDir(root().path() + "/device").removeRecursively();
        QDir(cacheDir).removeRecursively();
        QFile::remove(root().path() + "/trace.jsonl");
    }
    void TearDown() override {
        QList<QPointer<Container>> screens;
        for (Container *s : host.screens) screens.append(s);
        files.reset();
        chatList.reset();
        conversation.reset();
        for (const auto &s : screens) delete s.data();
    }

    // The message menu's "Save as…" finds the row first; the cache's reset reaches the rows.
    // As the controller connects them.
    void connectConversation() {
        QObject::connect(conversation.get(), &ConversationController::saveAsRequested, files.get(),
                         &FilesPart::startSaveAs);
        QObject::connect(conversation.get(), &ConversationController::attachRequested, files.get(),
                         &FilesPart::startAttach);
        QObject::connect(files.get(), &FilesPart::attachPicked, conversation.get(),
                         &ConversationController::sendPickedFile);
        QObject::connect(files.get(), &FilesPart::downloadedFilesCleared, conversation->messageItemProvider(),
                         &MessageItemProvider::forgetChatState);
    }
    ArrayDataModel *messages() { return conversation->messagesModel(); }
    MessageHistory &history() { return conversation->history(); }
    ListView *list() { return conversation->messagesList(); }
    qint64 pending() { return list()->property("file_pending_file_id").toLongLong(); }
    FileTransfers &transfers() { return host.files(); }
    void tick() { transfers().mediaQueue().onTick(); }
    void addRow(qint64 id, qint64 fileId, const QString &name, const QString &type = "document") {
        messages()->append(QVariantMap{{"id", QString::number(id)},
                                       {"media_file_id", QString::number(fileId)},
                                       {"media_name", name},
                                       {"media_type", type}});
    }
    // The backend wrote the file and reported it.
    QString arrive(qint64 fileId, const QString &name, const QByteArray &bytes = "bytes of the file") {
        const QString path = cacheDir + QStringLiteral("/documents/%1_%2").arg(fileId).arg(name);
        writeFile(path, bytes);
        host.dispatch(QVariantMap{{"type", "file"}, {"id", fileId}, {"path", path}});
        return path;
    }
    QString downloads() { return root().path() + "/device/accounts/1000/shared/downloads/Nimbo"; }
    // A real picture: the photo page says so of a file that is none.
    static QByteArray photoBytes() { return peer_pictures::encoded(QImage(40, 30, QImage::Format_RGB32), "jpeg"); }

    FakePartContext host{root().path() + "/data", root().path()};
    std::unique_ptr<FilesPart> files;
    QString cacheDir;
};

}  // namespace

TEST_F(FilesFixture, RowTapDownloadsWithProgressThenCopiesOnce) {
    addRow(1, 50, "report.pdf");
    files->onFileTapped(QString(), 50, "report.pdf");
    EXPECT_EQ(pending(), 50);
    tick();
    EXPECT_EQ(host.takeLines(), QStringList{"downloadp 50"});

    host.dispatch({{"type", "file_progress"}, {"id", 50}, {"downloaded", 4096}, {"total", 8192}});
    EXPECT_EQ(list()->property("file_pending_downloaded").toLongLong(), 4096);
    EXPECT_EQ(list()->property("file_pending_total").toLongLong(), 8192);
    // Progress of another file changes nothing.
    host.dispatch({{"type", "file_progress"}, {"id", 51}, {"downloaded", 1}, {"total", 2}});
    EXPECT_EQ(list()->property("file_pending_downloaded").toLongLong(), 4096);

    const QString source = arrive(50, "report.pdf", "%PDF the report");
    const QString copy = QFileInfo(downloads()).canonicalFilePath() + "/report.pdf";
    EXPECT_EQ(readFile(copy), "%PDF the report");
    EXPECT_EQ(host.toasts, QStringList{"File saved: report.pdf"});
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(messages()->value(0).toMap().value("file_shared_path").toString(), copy);
    EXPECT_EQ(messages()->value(0).toMap().value("media_path").toString(), source);

    // A second tap with the copy still there copies nothing.
    files->onFileTapped(source, 50, "report.pdf");
    EXPECT_EQ(host.toasts.size(), 1);
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files).size(), 1);
    // The copy deleted outside: the next tap copies again.
    QFile::remove(copy);
    files->onFileTapped(source, 50, "report.pdf");
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(host.toasts.size(), 2);
}

TEST_F(FilesFixture, ArrivalRunsTheIntentsInTheirOrderAndToastsOnce) {
    struct Case {
        const char *what;
        bool copyToDownloads;
        bool saveAsWritable;
        QStringList toasts;
    };
    const Case cases[] = {
        {"copy and save-as succeed: their toasts, no notify", true, true, {"File saved: a.txt", "File saved: a.txt"}},
        {"the copy took the notify out before the failed save-as", true, false, {"File saved: a.txt", "Save failed"}},
        {"save-as fails alone: its toast, then the notify", false, false, {"Save failed", "File downloaded: a.txt"}},
        // The first case wrote a.txt there already.
        {"save-as alone succeeds: no notify", false, true, {"File saved: a (1).txt"}},
    };
    qint64 fileId = 70;
    for (const Case &c : cases) {
        host.toasts.clear();
        ++fileId;
        const QString dest = c.saveAsWritable ? root().path() + "/device/accounts/1000/shared/documents/a.txt"
                                              : QStringLiteral("/proc/version/a.txt");
        if (c.copyToDownloads) transfers().copyToDownloadsOnArrival(fileId, "a.txt");
        transfers().saveAsOnArrival(fileId, dest);
        transfers().notifyOnArrival(fileId, "a.txt");
        host.dispatch(QVariantMap{{"type", "file"}, {"id", fileId}, {"path", QString()}});
        EXPECT_TRUE(transfers().intentsFor(fileId).saveAs) << "an empty path keeps the intents";
        EXPECT_TRUE(host.toasts.isEmpty());
        arrive(fileId, "a.txt");
        EXPECT_EQ(host.toasts, c.toasts) << c.what;
        EXPECT_FALSE(transfers().hasIntents()) << c.what;
    }
}

TEST_F(FilesFixture, IconTapOpensOrDownloadsAndAnnounces) {
    addRow(1, 60, "Report.PDF");
    files->onFileIconTapped(QString(), 60, "dir/Report.PDF");
    tick();
    EXPECT_EQ(host.takeLines(), QStringList{"downloadp 60"});
    // Tapped again while pending: nothing more is queued.
    files->onFileIconTapped(QString(), 60, "Report.PDF");
    tick();
    EXPECT_TRUE(host.takeLines().isEmpty());
    const QString path = arrive(60, "Report.PDF");
    EXPECT_EQ(host.toasts, QStringList{"File downloaded: Report.PDF"});
    EXPECT_TRUE(traceOf("invoke_sent").isEmpty()) << "arrival does not open the file";

    files->onFileIconTapped(QString(), 60, "Report.PDF");
    const QList<QJsonObject> opened = traceOf("invoke_sent");
    ASSERT_EQ(opened.size(), 1);
    const QJsonObject request = opened.first();
    EXPECT_EQ(request.value("action").toString(), "bb.action.OPEN");
    EXPECT_EQ(request.value("mime").toString(), "application/pdf");
    EXPECT_EQ(request.value("file_transfer_mode").toInt(), 2) << "a file of the application goes as a read-only copy";
    EXPECT_EQ(request.value("uri").toString(), QUrl::fromLocalFile(path).toString());
}

TEST_F(FilesFixture, ARequestThatNeverCameBackIsAskedAgainAfterThirtySeconds) {
    files->onFileIconTapped(QString(), 80, "x.bin");
    tick();
    EXPECT_EQ(host.takeLines(), QStringList{"downloadp 80"});
    host.nowMs += 10000;
    files->onFileIconTapped(QString(), 80, "x.bin");
    tick();
    EXPECT_TRUE(host.takeLines().isEmpty()) << "still on its way";
    host.nowMs += FileTransfers::kRequestRetryMs;
    files->onFileIconTapped(QString(), 80, "x.bin");
    tick();
    EXPECT_EQ(host.takeLines(), QStringList{"downloadp 80"});
}

TEST_F(FilesFixture, SaveAsCopiesNowWithClashNamesOrOnArrival) {
    addRow(7, 40, "report.pdf");
    addRow(8, 41, "");
    const QString source = arrive(40, "report.pdf", "pdf bytes");
    ASSERT_EQ(transfers().mediaPath(40), source);
    const QString dest = "/accounts/1000/shared/documents/report.pdf";
    for (int round = 0; round < 2; ++round) {
        conversation->saveMessageAs(7);
        ASSERT_TRUE(files->saveAsPicker());
        EXPECT_EQ(files->saveAsPicker()->defaultSaveFileNames(), QStringList{"report.pdf"});
        EXPECT_EQ(files->saveAsPicker()->title(), "Save as");
        files->saveAs().onFileSelected({dest});
        EXPECT_FALSE(files->saveAsPicker());
    }
    const QString folder = root().path() + "/device/accounts/1000/shared/documents";
    EXPECT_EQ(readFile(folder + "/report.pdf"), "pdf bytes");
    EXPECT_EQ(readFile(folder + "/report (1).pdf"), "pdf bytes");
    EXPECT_EQ(host.toasts, (QStringList{"File saved: report.pdf", "File saved: report (1).pdf"}));

    // Not downloaded: "Downloading…", then the copy on arrival.
    host.toasts.clear();
    conversation->saveMessageAs(8);
    EXPECT_EQ(files->saveAsPicker()->defaultSaveFileNames(), QStringList{"file_41"});
    files->saveAs().onFileSelected({"file://" + folder + "/later.bin"});
    EXPECT_EQ(host.toasts, QStringList{"Downloading\u2026"});
    tick();
    EXPECT_EQ(host.takeLines(), QStringList{"download 41"});
    arrive(41, "x", "late");
    EXPECT_EQ(readFile(folder + "/later.bin"), "late");
    EXPECT_EQ(host.toasts.last(), "File saved: later.bin");

    // Unknown message, no file.
    host.toasts.clear();
    conversation->saveMessageAs(999);
    addRow(9, 0, "");
    conversation->saveMessageAs(9);
    EXPECT_EQ(host.toasts, (QStringList{"Message not found", "Nothing to save"}));
}

TEST_F(FilesFixture, AttachReportsThePickedFileWithTheChatAndReplyOfTheOpenMoment) {
    // No chat: nothing opens.
    files->startAttach(0, 0);
    EXPECT_FALSE(files->attachPicker());
    EXPECT_TRUE(host.log.contains("ui: select chat first"));

    QSignalSpy picked(files.get(), &FilesPart::attachPicked);
    files->startAttach(500, 7);
    ASSERT_TRUE(files->attachPicker());
    EXPECT_EQ(files->attachPicker()->title(), "Select file");
    // A second tap while the picker is open changes nothing.
    files->startAttach(600, 0);
    const QString folder = root().path() + "/device/accounts/1000/shared/documents";
    writeFile(folder + "/notes.txt", "notes");
    // A name that is no file drops the picker and reports nothing.
    files->attach().onFileSelected({folder + "/missing.txt"});
    EXPECT_FALSE(files->attachPicker());
    EXPECT_TRUE(host.log.contains("ui: attach selected invalid file"));
    files->startAttach(500, 7);
    files->attach().onFileSelected({"file://" + folder + "/notes.txt"});
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.at(0).at(0).toLongLong(), 500);
    EXPECT_EQ(picked.at(0).at(1).toLongLong(), 7);
    EXPECT_EQ(QFileInfo(picked.at(0).at(2).toString()).canonicalFilePath(),
              QFileInfo(folder + "/notes.txt").canonicalFilePath());
    EXPECT_FALSE(files->attachPicker());
    // The conversation sends it into the chat and with the reply of the moment the picker opened.
    EXPECT_EQ(host.lines,
              QStringList{corvid::commandLine(corvid::Command::SendFile64, {500, 7, picked.at(0).at(2).toString()})});
}

// A name may hold a line feed or a tab, or end in one: the file the user picked goes out under
// its own path, which travels encoded on one command line. A pick that names no file is
// refused aloud, and nothing goes out.
TEST_F(FilesFixture, AttachSendsAFileWhateverItsNameHoldsAndSaysWhyWhenNothingGoesOut) {
    const QString device = QStringLiteral("/accounts/1000/shared/documents/");
    const QString folder = root().path() + "/device" + device;
    QSignalSpy picked(files.get(), &FilesPart::attachPicked);
    const QString names[] = {"two\nlines.txt",  "a\ttab.txt",       "ends in a line feed\n",
                             "ends in a tab\t", "ends in a blank ", "\r\n"};
    for (const QString &name : names) {
        writeFile(folder + name, "kept by the user");
        const QString asUrl = QUrl::fromLocalFile(folder + name).toString(QUrl::FullyEncoded);
        for (const QString &answer : {device + name, asUrl}) {
            SCOPED_TRACE(answer.toStdString());
            host.lines.clear();
            host.toasts.clear();
            picked.clear();
            files->startAttach(500, 0);
            files->attach().onFileSelected({answer});
            ASSERT_EQ(picked.size(), 1);
            EXPECT_EQ(picked.at(0).at(2).toString(), folder + name);
            ASSERT_EQ(host.lines.size(), 1);
            EXPECT_EQ(host.lines.at(0), corvid::commandLine(corvid::Command::SendFile64, {500, folder + name}));
            EXPECT_FALSE(host.lines.at(0).contains('\n') || host.lines.at(0).contains('\t') ||
                         host.lines.at(0).contains('\r'));
            EXPECT_TRUE(host.toasts.isEmpty()) << host.toasts.join("|").toStdString();
        }
    }

    QDir().mkpath(folder + "a folder");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "a pipe").constData(), 0600), 0);
    const struct {
        QString answer;
        QString toast;
    } refused[] = {
        {device + "missing\n.txt", "File not found"},
        {device + "../../../../../etc/passwd", "File not found"},
        {device + "a folder", "Only files can be sent"},
        {device + "a pipe", "Only files can be sent"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.answer.toStdString());
        host.lines.clear();
        host.toasts.clear();
        picked.clear();
        files->startAttach(500, 0);
        files->attach().onFileSelected({r.answer});
        EXPECT_EQ(picked.size(), 0);
        EXPECT_TRUE(host.lines.isEmpty());
        EXPECT_EQ(host.toasts, QStringList{r.toast});
        EXPECT_FALSE(files->attachPicker());
    }
}

TEST_F(FilesFixture, ClearingTheCacheForgetsDownloadsSoATapDownloadsAgain) {
    addRow(1, 55, "p.jpg", "photo");
    const QString path = arrive(55, "p.jpg");
    ASSERT_EQ(transfers().mediaPath(55), path);
    writeFile(cacheDir + "/.keep", "hidden");
    // A pipe someone made in the cache is no download: it stays and the clear still counts as done.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cacheDir + "/pipe").constData(), 0600), 0);
    transfers().notifyOnArrival(99, "x");
    FilesCachePage &page = files->filesCachePage();
    QSignalSpy cleared(files.get(), &FilesPart::downloadedFilesCleared);
    page.prepareForOpen();
    EXPECT_EQ(page.pathLabel->text(), "Path: " + cacheDir);
    EXPECT_EQ(page.sizeLabel->text(), "Size: 17 B");
    page.onFilesCacheClear();
    EXPECT_EQ(page.statusLabel->text(), "Cache cleared");
    EXPECT_EQ(page.sizeLabel->text(), "Size: 0 B");
    EXPECT_TRUE(QFileInfo(cacheDir).isDir());
    EXPECT_TRUE(QFileInfo::exists(cacheDir + "/.keep"));
    EXPECT_TRUE(QFileInfo::exists(cacheDir + "/pipe"));
    EXPECT_TRUE(transfers().mediaPath(55).isEmpty());
    EXPECT_FALSE(transfers().hasIntents());
    EXPECT_EQ(cleared.size(), 1);

    files->onMediaViewerRequested(QString(), 55, 0, 0);
    EXPECT_TRUE(files->photoViewer().screen()->isVisible());
    EXPECT_EQ(files->photoViewer().photoStatusLabel->text(), "Downloading\u2026");
    tick();
    EXPECT_EQ(host.takeLines(), QStringList{"download 55"});
    const QString again = arrive(55, "p.jpg", photoBytes());
    EXPECT_FALSE(files->photoViewer().photoStatusLabel->isVisible());
    files->photoViewer().onCloseMediaViewer();
    EXPECT_TRUE(conversation->chatScreen().chatScreen->isVisible());

    host.filesFolder.clear();
    page.onFilesCacheClear();
    EXPECT_EQ(page.statusLabel->text(), "Cache dir is not set");
    page.prepareForOpen();
    EXPECT_EQ(page.pathLabel->text(), "Path: (not set)");
    EXPECT_EQ(page.sizeLabel->text(), "Size: 0 B");
}

// The page's folder and outcome lines are grey notes beside the size, in either theme.
TEST_F(FilesFixture, TheCachePagesPathAndStatusAreGreyBesideTheSize) {
    FilesCachePage &page = files->filesCachePage();
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "bright");
        look->setDarkTheme(dark);
        page.applyLook(*look);
        const auto colour = [](bb::cascades::Label *label) { return label->textStyle()->color().toQColor().rgba(); };
        EXPECT_EQ(colour(page.pathLabel), look->color(ThemeRole::Muted));
        EXPECT_EQ(colour(page.statusLabel), look->color(ThemeRole::Muted));
        EXPECT_EQ(colour(page.sizeLabel), look->color(ThemeRole::Text));
        EXPECT_NE(look->color(ThemeRole::Muted), look->color(ThemeRole::Text));
    }
}

// A cache folder that is itself a link is measured through the link, but not entered to clear,
// and the page says so instead of "Cache cleared"; what the interface knew about downloads is
// forgotten all the same.
TEST_F(FilesFixture, ACacheFolderThatIsALinkIsReportedNotCleared) {
    const QString elsewhere = root().path() + "/elsewhere";
    writeFile(elsewhere + "/keep.bin", "0123456789");
    writeFile(elsewhere + "/photos/p.jpg", QByteArray(2048, 'x'));
    host.filesFolder = root().path() + "/linked-cache";
    ASSERT_EQ(::symlink(elsewhere.toUtf8().constData(), host.filesFolder.toUtf8().constData()), 0);
    transfers().notifyOnArrival(99, "x");
    FilesCachePage &page = files->filesCachePage();
    page.prepareForOpen();
    EXPECT_EQ(page.pathLabel->text(), "Path: " + host.filesFolder);
    EXPECT_EQ(page.sizeLabel->text(), "Size: 2.0 KB");
    QSignalSpy cleared(files.get(), &FilesPart::downloadedFilesCleared);
    page.onFilesCacheClear();
    EXPECT_EQ(page.sizeLabel->text(), "Size: 2.0 KB");
    EXPECT_EQ(page.statusLabel->text(), "Cache clear failed (some files may be locked)");
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.bin"));
    EXPECT_FALSE(transfers().hasIntents());
    EXPECT_EQ(cleared.size(), 1);
}

TEST_F(FilesFixture, OpeningAChatForgetsEveryFileOnItsWay) {
    addRow(1, 30, "a.pdf");
    files->onFileTapped(QString(), 30, "a.pdf");
    files->onFileIconTapped(QString(), 31, "b.pdf");
    transfers().playVideoNoteOnArrival(32, 7);
    transfers().openVideoOnArrival(33, QSize(640, 480));
    transfers().saveAsOnArrival(34, root().path() + "/device/accounts/1000/shared/documents/s.bin");
    ASSERT_EQ(pending(), 31) << "the icon tap made its file the pending one";
    ASSERT_FALSE(transfers().mediaQueue().waiting().isEmpty());

    conversation->openChatFromRow(QVariantMap{{"id", "500"}, {"title", "Another chat"}});
    EXPECT_FALSE(transfers().hasIntents());
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(transfers().mediaQueue().waiting().isEmpty());

    // The files of the chat before arrive late: nothing is copied, opened or announced.
    host.toasts.clear();
    arrive(30, "a.pdf");
    arrive(31, "b.pdf");
    arrive(34, "s.bin");
    EXPECT_TRUE(host.toasts.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(downloads() + "/a.pdf"));
    EXPECT_FALSE(QFileInfo::exists(root().path() + "/device/accounts/1000/shared/documents/s.bin"));
    // A tap in the new chat asks for its file as usual.
    files->onFileTapped(QString(), 35, "c.pdf");
    tick();
    EXPECT_EQ(host.takeLines().filter("download").last(), "downloadp 35");
}

TEST_F(FilesFixture, AVideoToOpenAndToCopyIsOpenedFirstThenCopied) {
    addRow(1, 36, "clip.mp4", "video");
    files->onVideoTapped(QString(), 36, 640, 360);
    files->onFileTapped(QString(), 36, "clip.mp4");
    ASSERT_TRUE(transfers().intentsFor(36).videoViewer);
    ASSERT_TRUE(transfers().intentsFor(36).copyToDownloads);
    // The viewer stops inline playback as it opens: the copy must not be there yet.
    QStringList order;
    QObject::connect(files.get(), &FilesPart::videoNotePlaybackMustStop, [&] {
        order << (QFileInfo::exists(downloads() + "/clip.mp4") ? "viewer after the copy" : "viewer");
    });
    host.toasts.clear();
    arrive(36, "clip.mp4");
    // (The bytes are no video: the player refuses them and the viewer hands the file on.)
    EXPECT_EQ(order.value(0), "viewer");
    EXPECT_TRUE(QFileInfo::exists(downloads() + "/clip.mp4"));
    EXPECT_EQ(host.toasts, QStringList{"File saved: clip.mp4"});
    EXPECT_FALSE(transfers().intentsFor(36).videoViewer);
}

// A photo its row had queued before the tap: the user waits for it all the same. A download the
// library gives up says so on the page and in a toast, and a tap on the page asks again; a
// request a low-memory warning dropped before it went out is asked again on its own.
TEST_F(FilesFixture, APhotoQueuedByItsRowIsWaitedForUntilItArrivesOrFails) {
    const struct {
        const char *name;
        std::function<void(FilesFixture &)> lose;
        QStringList toasts;
        const char *status;  // what the page reads after the loss
        bool tapToRetry;
    } cases[] = {
        {"the library gives up",
         [](FilesFixture &f) {
             f.tick();
             EXPECT_EQ(f.host.takeLines(), QStringList{"download 55"});
             f.host.dispatch(QVariantMap{{"type", "file_failed"}, {"id", 55}});
         },
         {"Download failed"},
         "Download failed. Tap to try again.",
         true},
        {"a low-memory warning before the line went out",
         [](FilesFixture &f) { f.host.fireLowMemory(); },
         {},
         "Downloading\u2026",
         false},
    };
    PhotoViewer &viewer = files->photoViewer();
    auto *body = viewer.screen()->findChild<Container *>("photo_viewer_body");
    ASSERT_TRUE(body);
    auto *bodyTap = body->findChild<TapHandler *>();
    ASSERT_TRUE(bodyTap);
    addRow(1, 55, "p.jpg", "photo");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(cacheDir).removeRecursively();
        transfers().forgetMediaPaths();
        host.toasts.clear();
        // The row is drawn first and queues its photo; then the user taps it.
        emit conversation->messageItemProvider()->downloadRequested(55);
        files->onMediaViewerRequested(QString(), 55, 400, 300);
        ASSERT_TRUE(viewer.screen()->isVisible());
        EXPECT_EQ(viewer.photoStatusLabel->text(), "Downloading\u2026");

        c.lose(*this);
        EXPECT_EQ(host.toasts, c.toasts);
        EXPECT_EQ(viewer.photoStatusLabel->text(), QString::fromUtf8(c.status));
        EXPECT_TRUE(viewer.photoStatusLabel->isVisible());
        tick();
        EXPECT_EQ(host.takeLines(), c.tapToRetry ? QStringList{} : QStringList{"download 55"});
        if (c.tapToRetry) {
            emit bodyTap->tapped(nullptr);
            EXPECT_EQ(viewer.photoStatusLabel->text(), "Downloading\u2026");
            tick();
            EXPECT_EQ(host.takeLines(), QStringList{"download 55"});
        }
        // A tap while it downloads asks for nothing more.
        emit bodyTap->tapped(nullptr);
        tick();
        EXPECT_TRUE(host.takeLines().isEmpty());

        const QString path = arrive(55, "p.jpg", photoBytes());
        EXPECT_FALSE(viewer.photoStatusLabel->isVisible());
        EXPECT_EQ(viewer.photoImageView->imageSource().toLocalFile(), path);
        viewer.onCloseMediaViewer();
    }
}

// A downloaded photo whose file was removed: drawing its row asks for it again, and its
// arrival at the same place draws the row again.
TEST_F(FilesFixture, APhotoWhoseFileWasRemovedIsFetchedAndDrawnAgain) {
    addRow(1, 56, "p.jpg", "photo");
    MessageItemProvider *rows = conversation->messageItemProvider();
    emit rows->downloadRequested(56);
    tick();
    EXPECT_EQ(host.takeLines(), QStringList{"download 56"});
    const QString path = arrive(56, "p.jpg");
    ASSERT_EQ(messages()->value(0).toMap().value("media_path").toString(), path);

    ASSERT_TRUE(QFile::remove(path));
    // The row's binding finds its file gone and asks again.
    emit rows->downloadRequested(56);
    tick();
    EXPECT_EQ(host.takeLines(), QStringList{"download 56"});
    QSignalSpy redrawn(messages(), &ArrayDataModel::itemUpdated);
    EXPECT_EQ(arrive(56, "p.jpg"), path);
    ASSERT_EQ(redrawn.size(), 1);
    EXPECT_EQ(redrawn.at(0).at(0).toList(), QVariantList{0});
}
