#pragma once
// What other applications, the platform and the service ask of the interface: invocations
// (shares, "tg" links, web proxy links, "corvid://hub" requests) and links tapped inside the
// application. A "tg://resolve" link's user name waits here for the login and for its
// "resolve" answer ("tg_resolve", "tg_resolve_error"). Shares go to the SharePicker, the
// Hub's request file to the HubOpenRequest; the "corvid://call" invocation is the call
// part's: onInvoked hands it back.
//
// What the links ask of other parts goes out as signals, which the controller connects.
#include "links/hub_open_request.h"
#include "links/share_picker.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace bb::system {
class InvokeManager;
class InvokeRequest;
}  // namespace bb::system

class Invocations : public QObject {
    Q_OBJECT
public:
    enum class Route { Handled, Call };

    // settingsDir: the shared settings folder, whose files a share may not send. Reads a Hub
    // request the service left while the interface was not running.
    Invocations(PartContext &context, const QString &settingsDir);
    ~Invocations() override;

    // The invocation entry. Returns Call for "corvid://call", which the call part answers.
    Route onInvoked(const bb::system::InvokeRequest &request);
    // A "tg" link; false when the URL is not a valid "tg" link.
    bool handleTgUrl(const QUrl &url, const QString &reason);

    SharePicker &share() { return *m_share; }
    HubOpenRequest &hubOpen() { return *m_hub; }
    // The link's user name waiting for its "resolve" answer (empty when none).
    const QString &pendingUserName() const { return m_pendingUserName; }

signals:
    void openChatRequested(const QVariantMap &row);
    void openChatByIdRequested(qint64 chatId, const QString &title);
    void backToChatsRequested();
    // A message of the open chat to show; scrollNow: the chat is on screen already.
    void jumpRequested(qint64 messageId, bool scrollNow);
    // The chat list is wanted (once per login is enough).
    void chatListWanted();
    // A proxy link ("tg://proxy", "https://<host>/proxy?..."). Connected directly: the
    // receiver sets *taken when it took the link as a usable proxy link and asked the user;
    // left false, no part takes it.
    void proxyLinkImportRequested(const QString &link, const QString &reason, bool *taken);

public slots:
    void onWebLinkActivated(const QString &link);
    void onInvokeFinished();

private:
    void registerEventHandlers();
    bool importProxyLink(const QString &link, const QString &reason);
    void handleResolve(const QUrl &url, const QString &reason);
    // The pending user name's "resolve", once the login is there.
    void sendPendingResolve();
    void handleTgResolve(const QVariantMap &event);
    void handleTgResolveError(const QVariantMap &event);
    bool sent(SendResult result);

    PartContext &m_context;
    bb::system::InvokeManager *m_invoke = nullptr;
    std::unique_ptr<SharePicker> m_share;
    std::unique_ptr<HubOpenRequest> m_hub;
    QString m_pendingUserName;
    bool m_resolveSent = false;
};
