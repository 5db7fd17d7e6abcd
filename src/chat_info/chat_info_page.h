#pragma once
// The chat information screen as a part: opened from the chat page's avatar, it fills the
// Info pane for the open chat, the tab bar, the four shared-media lists (paged by "shared64"
// requests, one request id per request, fed by "shared_begin", "shared_item" and
// "shared_end") and answers the rows' and buttons' taps. The chat's details come from the
// information tables and its row from the chat list, both read through the context; the
// screen refreshes after the events that change them.
//
// What the page cannot do itself it asks for by signal: the chat actions (confirmed and sent
// by the conversation), and opening a tapped photo, video, file or link.
//
// The shared lists belong to one chat (sharedChatId) and keep their rows across closing and
// reopening the screen; binding them to another chat empties them, and events of requests
// made before no longer match a tab's request id.
#include "chat_info/chat_info_screen.h"
#include "chat_info/shared_tabs.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <memory>

namespace bb::cascades {
class TapEvent;
}

class ChatInfoPage : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // Registers for its events and the login's loss, and follows the files' arrivals.
    explicit ChatInfoPage(PartContext &context);
    ~ChatInfoPage() override;

    bb::cascades::Container *screen() const;
    ChatInfoScreen &controls() { return *m_screen; }
    bool isVisible() const;

    void applyLook(const Look &look) override;

    void updateChatInfoFromRow(const QVariantMap &row);
    void updateChatInfoFromModel();
    void refreshChatInfoTabs();
    void resetChatInfoSharedStateForChat(qint64 chatId);
    void requestChatInfoShared(const QString &kind, qint64 fromMessageId, int limit, bool reset);
    // The login was lost: the lists are emptied and bound to no chat.
    void reset();

    const SharedTabState &tabState(SharedKind kind) const { return m_tabs[size_t(kind)]; }
    bb::cascades::ArrayDataModel *sharedModel(SharedKind kind) const;
    // "info", "photo", "video", "file" or "link".
    const QString &selectedTab() const { return m_tab; }
    // The chat the shared lists hold rows of (0: none).
    qint64 sharedChatId() const { return m_sharedChatId; }

signals:
    // A chat action's button ("clear_history", "join", "leave", "delete_chat"): the
    // conversation asks the user and sends it.
    void chatActionRequested(const QString &action);
    // A tapped shared item.
    void photoOpenRequested(const QString &path, qint64 fileId, int w, int h);
    void videoOpenRequested(const QString &path, qint64 fileId, int w, int h);
    void fileOpenRequested(const QString &path, qint64 fileId, const QString &name);
    void webLinkOpenRequested(const QString &url);

public slots:
    // titleHint: the title the chat page shows, for a chat without a row in the chat list.
    void onOpenChatInfo(const QString &titleHint = QString());
    void onCloseChatInfo(bb::cascades::TapEvent *event = nullptr);
    void onChatInfoTabTapped(bb::cascades::TapEvent *event = nullptr);
    void onChatInfoSharedAtEndChanged(bool atEnd);
    void onChatInfoSharedTriggered(QVariantList indexPath);
    void onChatInfoCopyLink(bb::cascades::TapEvent *event = nullptr);
    void onChatInfoToggleNotifications(bb::cascades::TapEvent *event = nullptr);
    void onChatInfoMembersTapped(bb::cascades::TapEvent *event = nullptr);
    void onChatInfoClearHistory(bb::cascades::TapEvent *event = nullptr);
    void onChatInfoJoin(bb::cascades::TapEvent *event = nullptr);
    void onChatInfoLeave(bb::cascades::TapEvent *event = nullptr);
    void onChatInfoDeleteChat(bb::cascades::TapEvent *event = nullptr);

    // Events.
    void handleChatInfoChanged(const QVariantMap &event);
    void handleChatJoined(const QVariantMap &event);
    void handleSharedBegin(const QVariantMap &event);
    void handleSharedItem(const QVariantMap &event);
    void handleSharedEnd(const QVariantMap &event);

private:
    void connectControls();
    // The photo and video grids, the documents and the links lists draw their rows.
    void attachSharedItemProviders(float scale);
    void registerEventHandlers();
    qint64 currentChatId() const;
    // The open chat's row in the chat list; false (and a row built from the open chat and the
    // title hint) when the chat has none.
    bool openChatRow(QVariantMap *row) const;
    QString uiCacheDir() const;
    void selectTab(const QString &kind);
    void askAgainForMissingPictures(SharedKind kind);
    // The tab of a shared event for the open chat, after binding the lists to that chat; null
    // when the event is to be ignored.
    SharedTabState *sharedEventTab(const QVariantMap &event, SharedKind *kind);
    void setEmptyLabel(SharedKind kind, const QString &text, bool visible);
    // A tap on a link in a links-tab bubble arrives twice, as the label's link and as the
    // row's trigger, in either order: the first opens, the second belongs to the same tap.
    void openLinkOnce(const QString &url);

    PartContext &m_context;
    Look &m_look;
    std::unique_ptr<ChatInfoScreen> m_screen;
    std::array<SharedTabState, kSharedKindCount> m_tabs;
    QString m_tab = QStringLiteral("info");
    qint64 m_sharedChatId = 0;
    qint64 m_sharedRequestCounter = 0;
    // A link was opened in this pass of the event loop.
    bool m_linkOpenedThisTap = false;
    // The chat page's title of the chat the screen was opened for.
    qint64 m_titleHintChatId = 0;
    QString m_titleHint;
};
