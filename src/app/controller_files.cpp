// The files part: its creation, its connections to the conversation and the chat information
// page, and the controller's slots of the files cache page.
#include "app/controller.h"

#include "conversation/composer/composer_controller.h"
#include "conversation/conversation_controller.h"
#include "conversation/history/message_history.h"
#include "event_link/command_lines.h"
#include "files/files_cache_page.h"
#include "files/files_part.h"
#include "messages/message_item_provider.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <corvid/probe/probe.h>

#include <QFileInfo>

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
    conversation->connectFileActions(
        [this, files, conversation](qint64 messageId) {
            if (messageId < 1 || files->saveAsPicker()) return;
            const int index = conversation->history().findMessageRowIndexById(messageId);
            bb::cascades::ArrayDataModel *model = conversation->messagesModel();
            if (index < 0 || !model) {
                showToast(QStringLiteral("Message not found"));
                return;
            }
            files->startSaveAs(model->value(index).toMap());
        },
        [files, conversation] {
            files->startAttach(conversation->openChat().currentChatId,
                               conversation->composer().effectiveReplyToMessageIdForSend());
        });
    connect(files, &FilesPart::attachPicked, conversation,
            [this, conversation](qint64 chatId, qint64 replyTo, const QString &path) {
                ComposerController &composer = conversation->composer();
                // The caption belongs to the chat it was written in.
                const bool sameChat = conversation->openChat().currentChatId == chatId;
                const QString caption = sameChat ? composer.composerTextValue().trimmed() : QString();
                QVector<corvid::CommandArg> args{chatId};
                if (replyTo >= 1) args << replyTo;
                args << path;
                if (!caption.isEmpty()) args << caption;
                appendLog(QStringLiteral("ui: send file chat=%1 name=%2").arg(chatId).arg(QFileInfo(path).fileName()));
                const SendResult sent = sendLine(corvid::commandLine(corvid::Command::SendFile64, args));
                if (sameChat && (sent == SendResult::Sent || sent == SendResult::Held)) {
                    if (!caption.isEmpty()) composer.setComposerText(QString());
                    composer.clearReply();
                    conversation->scrollMessagesToEndAfterSend();
                }
            });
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
