#include "conversation/conversation_voice_video.h"

#include "conversation/conversation_controller.h"
#include "messages/message_item_provider.h"
#include "conversation/history/message_rows.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <QDir>

using bb::cascades::ArrayDataModel;
using bb::cascades::Container;
using bb::cascades::ListView;

ConversationVoiceVideo::ConversationVoiceVideo(PartContext &host, ConversationController &conversation)
    : m_host(host),
      m_conversation(conversation),
      m_voice(std::make_unique<VoicePlayback>(static_cast<VoicePlayback::Host &>(*this))),
      m_videoNotes(std::make_unique<VideoNotePlayback>(static_cast<VideoNotePlayback::Host &>(*this))) {
    if (MessageItemProvider *provider = conversation.messageItemProvider()) {
        connect(provider, &MessageItemProvider::voiceTapped, m_voice.get(), &VoicePlayback::onVoiceTapped);
        connect(provider, &MessageItemProvider::videoNoteTapped, m_videoNotes.get(),
                &VideoNotePlayback::onVideoNoteTapped);
    }
    // Another chat (or the same one again) fills the list from scratch: what played ends.
    connect(&conversation.history(), &MessageHistory::historyCleared, this, &ConversationVoiceVideo::stopAllPlayback);
    host.registerForegroundHandler([this](bool foreground) {
        if (!foreground) stopAllPlayback();
    });
    host.registerLowMemoryHandler([this] { stopAllPlayback(); });
    host.registerLoginResetHandler([this](bool) { stopAllPlayback(); });
    // The voice message the user waits for plays as soon as it is here, and so does a video
    // message recorded as due on arrival.
    FileTransfers &files = host.files();
    connect(&files, &FileTransfers::arrived, this, [this](qint64 fileId, const QString &path) {
        if (m_voice->voicePendingFileId == fileId && isRegularFileAt(path)) m_voice->startVoicePlayback(fileId, path);
    });
    connect(&files, &FileTransfers::videoNoteDue, this, [this](qint64 messageId, qint64 fileId, const QString &path) {
        if (isRegularFileAt(path)) m_videoNotes->startVideoNotePlayback(messageId, fileId, path);
    });
    conversation.stopMediaPlayback = [this] { stopAllPlayback(); };
}

ConversationVoiceVideo::~ConversationVoiceVideo() { m_conversation.stopMediaPlayback = nullptr; }

void ConversationVoiceVideo::stopAllPlayback() {
    m_voice->stopVoicePlayback();
    m_videoNotes->stopVideoNotePlayback();
}

void ConversationVoiceVideo::stopVideoNotePlayback() { m_videoNotes->stopVideoNotePlayback(); }
void ConversationVoiceVideo::stopVoicePlayback() { m_voice->stopVoicePlayback(); }

qint64 ConversationVoiceVideo::filePendingFileId() const { return m_host.files().pendingFileId(); }

void ConversationVoiceVideo::setFilePendingFileId(qint64 fileId) { m_host.files().setPendingFileId(fileId); }

Container *ConversationVoiceVideo::videoNoteOverlayRoot() const {
    return m_conversation.chatScreen().videoNoteOverlayRoot;
}

Container *ConversationVoiceVideo::videoNoteOverlayBox() const {
    return m_conversation.chatScreen().videoNoteOverlayBox;
}

Container *ConversationVoiceVideo::videoNoteBoxFromProvider(qint64 messageId) {
    MessageItemProvider *provider = m_conversation.messageItemProvider();
    if (!provider) return nullptr;
    const auto entry = provider->videoNoteBoxes.find(messageId);
    if (entry == provider->videoNoteBoxes.end()) return nullptr;
    if (!entry.value()) {
        provider->videoNoteBoxes.erase(entry);
        return nullptr;
    }
    return entry.value();
}

Container *ConversationVoiceVideo::findMediaBoxInList(qint64 messageId) const {
    ListView *list = m_conversation.messagesList();
    if (!list) return nullptr;
    for (Container *box : list->findChildren<Container *>(QStringLiteral("msg_media_box")))
        if (box->property("message_id").toLongLong() == messageId) return box;
    return nullptr;
}

QString ConversationVoiceVideo::windowGroupId() const {
    auto *app = bb::cascades::Application::instance();
    return app && app->mainWindow() ? app->mainWindow()->groupId() : QString();
}

QString ConversationVoiceVideo::mediaPathForFile(qint64 fileId) { return m_host.files().mediaPath(fileId); }

QString ConversationVoiceVideo::filesFolder() const {
    // The files folder the backend is started with (ZUVov's downloads).
    return QDir(m_host.dataDir()).filePath(QStringLiteral("cache/zuvov-files"));
}

void ConversationVoiceVideo::publish(const char *key, const QVariant &value) {
    if (auto *list = m_conversation.messagesList()) list->setProperty(key, value);
}

void ConversationVoiceVideo::touchMessageRowsForMediaFileId(qint64 fileId) {
    m_conversation.history().touchRowsShowingFile(fileId);
}

void ConversationVoiceVideo::requestMediaDownload(qint64 fileId) { m_host.files().wantMedia(fileId); }

void ConversationVoiceVideo::playVideoNoteOnArrival(qint64 fileId, qint64 messageId) {
    m_host.files().playVideoNoteOnArrival(fileId, messageId);
}
