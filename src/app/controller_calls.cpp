// The call part: its creation and the connections to the conversation (the chat it opens, the
// voice it stops, the call button and overflow entries of the chat screen).
#include "app/controller.h"

#include "calls/calls_controller.h"
#include "conversation/chat_screen.h"
#include "conversation/composer/composer_controller.h"
#include "conversation/conversation_controller.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>

void DuVezudOzoda::createCallsPart() {
    m_callsPart = std::make_unique<CallsController>(*this);
    CallsController *calls = m_callsPart.get();
    ConversationController *conversation = m_conversationPart.get();
    connect(calls, &CallsController::openChatRequested, conversation, &ConversationController::openChatById);
    connect(calls, &CallsController::voicePlaybackMustStop, conversation,
            [conversation] { conversation->composer().stopVoiceRecording(false); });

    // The chat header's call button belongs to the chat screen; the call part decides it.
    ChatScreen &screen = conversation->chatScreen();
    if (screen.callTap)
        connect(screen.callTap.data(), &bb::cascades::TapHandler::tapped, calls, &CallsController::onChatCallTapped);
    connect(calls, &CallsController::chatCallButtonChanged, this,
            [button = screen.callButton, icon = screen.callIcon](bool shown, const QUrl &url) {
                if (!button || !icon) return;
                button->setVisible(shown);
                if (shown && icon->imageSource() != url) icon->setImageSource(url);
            });
    // The chat page's overflow entries of the call, and its call button following the open chat.
    connect(conversation, &ConversationController::callRequested, calls,
            &CallsController::startOutgoingCallFromCurrentChat);
    connect(conversation, &ConversationController::endCallRequested, calls, &CallsController::discardActiveCall);
    connect(conversation, &ConversationController::callMuteToggleRequested, calls,
            &CallsController::toggleActiveCallMute);
    connect(conversation, &ConversationController::chatOpened, calls, &CallsController::updateChatCallButtonState);
}
