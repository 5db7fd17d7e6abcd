// The overflow menu's call entries reach the call part the controller attached.
#include "calls/calls_controller.h"
#include "conversation/conversation_controller.h"
#include "conversation/conversation_extras.h"

// With no call part attached this returns a default CallStateView; otherwise it copies out the
// active call's id and mute state.
CallStateView ConversationExtras::activeCall() const {
    const CallsController *calls = m_conversation.calls();
    if (!calls) return {};
    return CallStateView{calls->activeCall().callId, calls->activeCall().muted};
}

// Each call entry does nothing when no call part is attached.
void ConversationExtras::startCallFromCurrentChat() {
    if (CallsController *calls = m_conversation.calls()) calls->startOutgoingCallFromCurrentChat();
}

void ConversationExtras::endActiveCall() {
    if (CallsController *calls = m_conversation.calls()) calls->discardActiveCall();
}

void ConversationExtras::toggleActiveCallMute() {
    if (CallsController *calls = m_conversation.calls()) calls->toggleActiveCallMute();
}
