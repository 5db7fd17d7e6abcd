#pragma once
// The chat information screen as a part of the controller: opening it from the chat page's
// avatar, filling the Info pane for the open chat, the tab bar, the four shared-media lists
// (paged by "shared64" requests, one request id per request, fed by "shared_begin",
// "shared_item" and "shared_end") and the rows' and buttons' taps. The chat's details come
// from the chat list's "chat_info" handling; this part refreshes the screen after it.
//
// The shared lists belong to one chat (sharedChatId) and keep their rows across closing and
// reopening the screen; binding them to another chat empties them, and events of requests
// made before no longer match a tab's request id.
#include "chat_info/chat_info_screen.h"
#include "chat_info/chat_info_view.h"
#include "chat_info/shared_tabs.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QSet>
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
    class Host {
    public:
        virtual SendResult sendLine(const QString &line) = 0;
        virtual void showToast(const QString &text) = 0;
        virtual void appendLog(const QString &text) = 0;
        virtual qint64 currentChatId() const = 0;
        // The open chat's row in the chat list; false (and a row built from the chat page's
        // state) when the chat has none.
        virtual bool openChatRow(QVariantMap *row) const = 0;
        virtual QVariantMap chatInfo(qint64 chatId) const = 0;
        virtual void showScreen(bb::cascades::Container *screen) = 0;
        virtual void showChatPage() = 0;
        virtual void confirmChatAction(const QString &action) = 0;
        virtual void copyToClipboard(const QString &text) = 0;
        // Where placeholder pictures are painted.
        virtual QString uiCacheDir() const = 0;
        // Downloaded media: the local path of a file (empty when none) and the note that a
        // file's arrival is wanted.
        virtual QString mediaPath(qint64 fileId) const = 0;
        // A tapped shared item.
        virtual void openPhoto(const QString &path, qint64 fileId, int w, int h) = 0;
        virtual void openVideo(const QString &path, qint64 fileId, int w, int h) = 0;
        virtual void openFile(const QString &path, qint64 fileId, const QString &name) = 0;
        virtual void openWebLink(const QString &url) = 0;

    protected:
        ~Host() = default;
    };

    ChatInfoPage(Host &host, Look &look, const QString &appDir);
    ~ChatInfoPage() override;

    void registerEventHandlers(PartContext &host);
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

    QString chatInfoTab = QStringLiteral("info");
    qint64 sharedChatId = 0;
    qint64 sharedRequestCounter = 0;

public slots:
    void onOpenChatInfo(bb::cascades::TapEvent *event = nullptr);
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
    void selectTab(const QString &kind);
    void askAgainForMissingPictures(SharedKind kind);
    // The tab of a shared event for the open chat, after binding the lists to that chat; null
    // when the event is to be ignored.
    SharedTabState *sharedEventTab(const QVariantMap &event, SharedKind *kind);
    void setEmptyLabel(SharedKind kind, const QString &text, bool visible);

    Host &m_host;
    Look &m_look;
    std::unique_ptr<ChatInfoScreen> m_screen;
    std::array<SharedTabState, kSharedKindCount> m_tabs;
};
