#pragma once
// What other applications, the platform and the service ask of the interface: invocations
// (shares, "tg" links, web proxy links, "corvid://hub" requests), links tapped inside the
// application, the "Share to" chat picker and the Hub's request file "hub_open.env". The
// "corvid://call" invocation is the call part's: onInvoked hands it back.
#include "ui_kit/part_context.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

namespace bb::system {
class InvokeManager;
class InvokeRequest;
class SystemListDialog;
}  // namespace bb::system

class Invocations : public QObject {
    Q_OBJECT
public:
    // What the links reach of the rest of the interface.
    struct Hooks {
        std::function<bool()> authorized;
        bool *chatsRequested = nullptr;
        // The chat list in order: (chat id, title).
        std::function<QList<QPair<qint64, QString>>()> chatRows;
        std::function<int(qint64 chatId)> findChatIndex;
        std::function<void(qint64 chatId, const QString &title)> openChatById;
        std::function<void(const QVariantMap &row)> openChatFromRow;
        // Opens the chat list row as a tap on it would.
        std::function<void(int index)> openChatAt;
        std::function<void()> backToChats;
        std::function<qint64()> currentChatId;
        std::function<bool()> chatScreenVisible;
        // Makes a message of the open chat the jump target; scrollNow runs the first step.
        std::function<void(qint64 messageId, bool scrollNow)> jumpToMessage;
        // A proxy link ("tg://proxy", "https://<host>/proxy?..."): true when the proxy part took
        // it as a usable link and asked the user. Unset: no proxy link is usable.
        std::function<bool(const QString &link, const QString &reason)> importProxyLink;
        bb::system::InvokeManager *invokeManager = nullptr;
        // The shared settings folder, whose files a share may not send.
        QString settingsDir;
    };

    enum class Route { Handled, Call };

    Invocations(PartContext &host, Hooks hooks);
    ~Invocations() override;

    // The invocation entry. Returns Call for "corvid://call", which the call part answers.
    Route onInvoked(const bb::system::InvokeRequest &request);
    // The proxy part's reader of proxy links (see Hooks::importProxyLink).
    void setProxyLinkHandler(std::function<bool(const QString &link, const QString &reason)> handler) {
        m_hooks.importProxyLink = std::move(handler);
    }
    // A "tg" link; false when the URL is not a valid "tg" link.
    bool handleTgUrl(const QUrl &url, const QString &reason);

    // Sharing.
    void handleShareInvoke(const bb::system::InvokeRequest &request);
    void tryApplyPendingShare();
    void showShareDialog();
    bool hasPendingShare() const;
    void clearPendingShare();

    // The Hub's request file.
    void loadHubOpenRequest();
    void tryApplyHubOpenRequest();

    QString pendingShareText, pendingShareFilePath, pendingShareMime;
    QPointer<bb::system::SystemListDialog> shareDialog;
    QString hubOpenMode;
    qint64 hubOpenChatId = 0;
    qint64 hubOpenMessageId = 0;
    // The link's user name waiting for its "resolve" answer (the controller's members; the
    // controller handles the answers, "tg_resolve" and "tg_resolve_error").
    QString *pendingTgUsername = nullptr;
    bool *pendingTgResolveSent = nullptr;

public slots:
    void onWebLinkActivated(const QString &link);
    void onShareDialogFinished();
    void onInvokeFinished();

private:
    void registerEventHandlers();
    void cancelHubOpenRequest();
    void requestChatsOnce();
    void hubLog(const QString &line);
    bool sent(SendResult result);

    PartContext &m_host;
    Hooks m_hooks;
};
