// The call part's view of the controller: the open chat, the chat tables and list, the
// foreground flag and the invocation's sender.
#include "app/controller.h"

#include "ui_kit/info_tables.h"
#include "app/controller_calls_host.h"

#include "calls/calls_controller.h"
#include "chats/chat_list_model.h"
#include "conversation/conversation_controller.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/system/InvokeRequest>

#include <QDir>
#include <QFileInfo>

ControllerCallsHost::ControllerCallsHost(DuVezudOzoda &controller) : m_c(controller) {}

SendResult ControllerCallsHost::sendLine(const QString &line) { return m_c.sendLine(line); }
void ControllerCallsHost::showToast(const QString &text) { m_c.showToast(text); }
void ControllerCallsHost::appendLog(const QString &text) { m_c.appendLog(text); }
qint64 ControllerCallsHost::currentChatId() const { return m_c.currentChatId(); }
QString ControllerCallsHost::currentChatType() const { return m_c.conversationPart().openChat().currentChatType; }

qint64 ControllerCallsHost::peerUserIdOfChat(qint64 chatId) const { return m_c.infoTables().peerUserIdOfChat(chatId); }

qint64 ControllerCallsHost::chatIdOfPeer(qint64 userId) const { return m_c.infoTables().chatIdOfPeer(userId); }

QString ControllerCallsHost::chatRowTitle(qint64 chatId) const {
    const int index = m_c.findChatIndexById(chatId);
    if (index < 0 || !m_c.chatsModel) return QString();
    return m_c.chatsModel->value(index).toMap().value(QStringLiteral("title")).toString().trimmed();
}

void ControllerCallsHost::openChatById(qint64 chatId, const QString &titleHint) { m_c.openChatById(chatId, titleHint); }
bool ControllerCallsHost::backgroundMode() const { return m_c.backgroundMode; }
void ControllerCallsHost::stopVoice() { m_c.conversationPart().composer().stopVoiceRecording(false); }
QString ControllerCallsHost::appDir() const { return m_c.appDir(); }

// The bus takes the sender's process id from the socket; the sender is ours when that process
// runs the corvid-service of this program folder.
bool ControllerCallsHost::invocationFromOwnService(const bb::system::InvokeRequest &request) const {
    const qint64 pid = request.source().groupId();
    if (pid < 1) return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    const QString service =
        QFileInfo(QDir(m_c.appDir()).absoluteFilePath(QStringLiteral("corvid-service"))).canonicalFilePath();
    return !exe.isEmpty() && exe == service;
}

void DuVezudOzoda::createCallsPart() {
    m_callsHost = std::make_unique<ControllerCallsHost>(*this);
    ChatScreen &screen = m_conversationPart->chatScreen();
    m_callsPart = std::make_unique<CallsController>(
        *m_callsHost, CallsController::Controls{screen.callButton, screen.callIcon, screen.callTap});
    m_callsPart->registerWith(*this);
    // The chat page's overflow entries of the call, and its call button following the open chat.
    CallsController *calls = m_callsPart.get();
    ConversationController *conversation = m_conversationPart.get();
    connect(conversation, &ConversationController::callRequested, this,
            [calls] { calls->startOutgoingCallFromCurrentChat(); });
    connect(conversation, &ConversationController::endCallRequested, this, [calls] { calls->discardActiveCall(); });
    connect(conversation, &ConversationController::callMuteToggleRequested, this,
            [calls] { calls->toggleActiveCallMute(); });
    connect(conversation, &ConversationController::chatOpened, this, [calls] { calls->updateChatCallButtonState(); });
}
