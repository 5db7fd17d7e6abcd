// The conversation's doors to the files part: the message menu's "Save as…" and the composer's
// attach button.
#include "conversation/composer/composer_area.h"
#include "conversation/conversation_controller.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>

void ConversationController::connectFileActions(std::function<void(qint64)> saveAs, std::function<void()> attach) {
    m_saveAs = std::move(saveAs);
    m_attach = std::move(attach);
    ComposerArea &area = m_composer->area();
    if (!area.attachTap) return;
    connect(area.attachTap.data(), &bb::cascades::TapHandler::tapped, this, [this] {
        // Nothing is attached while the microphone or the camera records.
        if (m_composer->voiceRecording || m_composer->videoNoteCapturing) return;
        if (m_composer->area().emojiPanel && m_composer->area().emojiPanel->isVisible())
            m_composer->setEmojiPanelVisible(false, false);
        if (m_composer->editMessageId >= 1) {
            m_host.showToast(QStringLiteral("Finish editing first"));
            return;
        }
        if (m_attach) m_attach();
    });
}

void ConversationController::saveMessageAs(qint64 messageId) {
    if (m_saveAs) m_saveAs(messageId);
}
