#pragma once
// What the call part asks of the controller (CallsController::Host), answered from the open
// chat, the chat tables and list, the foreground flag and the invocation's sender.
#include "calls/calls_controller.h"

class DuVezudOzoda;

class ControllerCallsHost final : public CallsController::Host {
public:
    explicit ControllerCallsHost(DuVezudOzoda &controller);
    virtual ~ControllerCallsHost() = default;

    SendResult sendLine(const QString &line) override;
    void showToast(const QString &text) override;
    void appendLog(const QString &text) override;
    qint64 currentChatId() const override;
    QString currentChatType() const override;
    qint64 peerUserIdOfChat(qint64 chatId) const override;
    qint64 chatIdOfPeer(qint64 userId) const override;
    QString chatRowTitle(qint64 chatId) const override;
    void openChatById(qint64 chatId, const QString &titleHint) override;
    bool backgroundMode() const override;
    void stopVoice() override;
    QString appDir() const override;
    bool invocationFromOwnService(const bb::system::InvokeRequest &request) const override;

private:
    DuVezudOzoda &m_c;
};
