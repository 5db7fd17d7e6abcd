// The files part: its creation, its connections to the conversation and the chat information
// page, and the controller's slots of the files cache page.
#include "app/controller.h"

#include "conversation/conversation_controller.h"
#include "files/files_cache_page.h"
#include "files/files_part.h"
#include "messages/message_item_provider.h"

#include <bb/cascades/container.h>
#include <corvid/probe/probe.h>

void DuVezudOzoda::createFilesPart() {
    m_filesPart = std::make_unique<FilesPart>(*this);
    FilesPart *files = m_filesPart.get();
    // The message rows' taps, and what the rows knew of downloaded files when the cache empties.
    if (MessageItemProvider *provider = m_conversationPart->messageItemProvider()) {
        connect(provider, &MessageItemProvider::fileTapped, files, &FilesPart::onFileTapped);
        connect(provider, &MessageItemProvider::fileIconTapped, files, &FilesPart::onFileIconTapped);
        connect(provider, &MessageItemProvider::mediaTapped, files, &FilesPart::onMediaViewerRequested);
        connect(provider, &MessageItemProvider::videoTapped, files, &FilesPart::onVideoTapped);
        connect(files, &FilesPart::downloadedFilesCleared, provider, &MessageItemProvider::forgetChatState);
    }
    connectConversationToFiles();
    connect(&m_filesPart->filesCachePage(), &FilesCachePage::closeRequested, this, &DuVezudOzoda::onCloseFilesCache);
    // Until the side menu offers the page, a test opens it as the menu entry would.
    corvid::probe::registerSignal(QStringLiteral("openFilesCache"),
                                  [this](const QJsonObject &) { onOpenFilesCache(); });
}

// The message menu's "Save as…" and the composer's attach button reach the files part, and a
// picked file goes into the chat it was picked for.
void DuVezudOzoda::connectConversationToFiles() {
    FilesPart *files = m_filesPart.get();
    ConversationController *conversation = m_conversationPart.get();
    connect(conversation, &ConversationController::saveAsRequested, files, &FilesPart::startSaveAs);
    connect(conversation, &ConversationController::attachRequested, files, &FilesPart::startAttach);
    connect(files, &FilesPart::attachPicked, conversation, &ConversationController::sendPickedFile);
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
