// The files part: its creation and the controller's slots of the files cache page.
#include "app/controller.h"

#include "chat_info/chat_info_wiring.h"
#include "conversation/conversation_controller.h"
#include "files/files_cache_page.h"
#include "files/files_part.h"
#include "links/invocations.h"

#include <bb/cascades/container.h>
#include <corvid/probe/probe.h>

void DuVezudOzoda::createFilesPart() {
    m_filesPart = std::make_unique<FilesPart>(*this, *m_look, *m_conversationPart,
                                              FilesPart::Shared{[this] { return m_zuvovFilesDir; },
                                                                [this]() -> bb::cascades::Container * {
                                                                    for (bb::cascades::Container *screen : allScreens())
                                                                        if (screen && screen->isVisible())
                                                                            return screen;
                                                                    return nullptr;
                                                                },
                                                                [this] { showMainScreenAfterMenu(); }});
    FilesPart *files = m_filesPart.get();
    // The message menu's "Save as" and the attach button.
    connect(m_conversationPart.get(), &ConversationController::saveAsRequested, files,
            [files](const QVariantMap &row) { files->startSaveAsForMessage(rowInt(row, rowkey::id)); });
    connect(m_conversationPart.get(), &ConversationController::attachRequested, files,
            [files](qint64, qint64) { files->onAttach(); });
    // Items of the chat information page's shared lists open as the message rows' do.
    m_chatInfoPart->photoOpener = [files](const QString &path, qint64 fileId, int w, int h) {
        files->onMediaViewerRequested(path, fileId, w, h);
    };
    m_chatInfoPart->videoOpener = [files](const QString &path, qint64 fileId, int w, int h) {
        files->onVideoTapped(path, fileId, w, h);
    };
    m_chatInfoPart->fileOpener = [files](const QString &path, qint64 fileId, const QString &name) {
        files->onFileTapped(path, fileId, name);
    };
    // Links tapped in the shared links list open as those in message bubbles do.
    m_chatInfoPart->webLinkOpener = [this](const QString &url) {
        if (m_linksPart) m_linksPart->onWebLinkActivated(url);
    };
    connect(&m_filesPart->filesCachePage(), &FilesCachePage::closeRequested, this, &DuVezudOzoda::onCloseFilesCache);
    // Until the side menu offers the page, a test opens it as the menu entry would.
    corvid::probe::registerSignal(QStringLiteral("openFilesCache"),
                                  [this](const QJsonObject &) { onOpenFilesCache(); });
}

void DuVezudOzoda::onOpenFilesCache() {
    appendLog(QStringLiteral("ui: files cache"));
    stopVideoNotePlayback();
    showOnlyScreen(filesCacheScreen);
    m_filesPart->filesCachePage().prepareForOpen();
}

void DuVezudOzoda::onCloseFilesCache() {
    appendLog(QStringLiteral("ui: close files cache"));
    onCloseMenu();
}
