#pragma once
// The chat list as a part of the controller: the chat list screen (its header bar with the
// menu and search buttons, the list view), the rows' model and order (ChatListModel), the row
// provider, the avatars of the rows and the handlers of the chat events. The controller
// creates it, owns it and hands it the events through registerEventHandler().
//
// The list handles the chat events for its rows only. What the open chat shows of the same
// events (its header, read marks, a chat that went away) the conversation handles with its own
// handlers, registered after the list's (InterfaceParts).
//
// A load that fails (its "chats_end" carries the error) keeps the rows the list had and is
// asked again after a growing wait (chat_load_retry.h); when it keeps failing the user is told.
// A load that a backend's end cut short (asked, its "chats_end" never came) keeps the rows the
// same way and is asked again as soon as the new backend is Ready.
//
// Leaving a chat brings the list back where it stood when the chat was opened from it
// (noteReturnAnchor(), showAfterChat()).
#include "common/event_catalog.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"
#include "ui_kit/value_maps.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <memory>

class ChatItemProvider;
class ChatListModel;

namespace bb::cascades {
class ArrayDataModel;
class Container;
class ListScrollStateHandler;
class ListView;
class TapHandler;
}  // namespace bb::cascades

class ChatListController : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // Builds the screen with the look and registers the chat events and the look.
    ChatListController(PartContext &host, Look &look);
    ~ChatListController() override;

    // The screen's container; the controller places it in the scene, which then owns it and
    // the list view with its model, provider and scroll handler.
    bb::cascades::Container *screen() const;
    bb::cascades::ListView *listView() const;
    bb::cascades::ArrayDataModel *rows() const;
    ChatListModel *model() const { return m_model.get(); }
    ChatItemProvider *itemProvider() const;
    bb::cascades::ListScrollStateHandler *scrollHandler() const;
    bb::cascades::Container *headerBar() const;
    bb::cascades::TapHandler *searchTap() const;

    // After a real logout (another account may log in next): the previous account's rows and
    // index hints.
    void forgetAccountChats();

    // The rows that show a chat picture (its rounded copy at path).
    void setAvatarPathForFile(qint64 fileId, const QString &path);

    void applyLook(const Look &look) override;

    // The chat the list returns to after a chat opened from it (0: none).
    qint64 returnAnchorChatId() const { return m_returnAnchorChatId; }

    // The timer that asks again for a failed load (active while a retry waits).
    const QTimer *loadRetryTimer() const { return m_loadRetry; }

    // A load was asked for (or began) and its "chats_end" has not come.
    bool loadOpen() const { return m_loadOpen; }

public slots:
    // Asks the backend for the first chats of the list.
    void loadChats();
    // A chat opens over the list: the first row the list shows now is where it comes back to
    // (none when the list is not on screen).
    void noteReturnAnchor();
    // A chat was left: the list, in order again, is shown where it stood when the chat opened.
    void showAfterChat();
    // The list scrolls as the main list while its screen is shown.
    void updateScrollRole();
    // The read mark of the other side the open chat was drawn with; a later "chat_read_outbox"
    // is measured against it.
    void setReadOutboxMark(qint64 chatId, qint64 mark);

private:
    void buildScreen(Look &look);
    // Moves the pictures of the rows on screen to the front of the picture queue.
    void preferShownAvatars();
    void registerEventHandlers();
    void on(corvid::Event type, void (ChatListController::*handler)(const QVariantMap &));

    void handleChatsBegin(const QVariantMap &event);
    void handleChat(const QVariantMap &event);
    void handleChatsEnd(const QVariantMap &event);
    // A load ended with an error: the rows stay and the load is asked again later.
    void handleFailedLoad(const QVariantMap &event);
    void stopLoadRetry();
    // A backend started again while logged in is Ready: a load its predecessor never ended is
    // asked of it again.
    void onBackendRestarted();
    void sendLoad();
    void handleChatTitle(const QVariantMap &event);
    void handleChatLastMessage(const QVariantMap &event);
    void handleChatPosition(const QVariantMap &event);
    void handleChatUnread(const QVariantMap &event);
    void handleChatReadOutbox(const QVariantMap &event);
    void handleChatNotify(const QVariantMap &event);
    void handleChatInfoError(const QVariantMap &event);
    void handleChatMuteToggled(const QVariantMap &event);
    void handleHistoryCleared(const QVariantMap &event);
    void handleChatLeft(const QVariantMap &event);
    void handleChatDeleted(const QVariantMap &event);
    void handleChatGone(const QVariantMap &event, const QString &toast);
    void handleChatJoined(const QVariantMap &event);
    void handleActionError(const QVariantMap &event);
    void handleMessageNew(const QVariantMap &event);
    // A message's text was edited ("message_update"): when it is its chat's last message, the
    // row's preview takes the new text in place.
    void handleMessageUpdate(const QVariantMap &event);

    PartContext &m_host;
    std::unique_ptr<ChatListModel> m_model;
    QPointer<bb::cascades::Container> m_screen;
    QPointer<bb::cascades::Container> m_headerBar;
    QPointer<bb::cascades::ListView> m_list;
    QPointer<bb::cascades::ArrayDataModel> m_rows;
    QPointer<ChatItemProvider> m_provider;
    QPointer<bb::cascades::ListScrollStateHandler> m_scrollHandler;
    QPointer<bb::cascades::TapHandler> m_searchTap;
    qint64 m_returnAnchorChatId = 0;
    QPointer<QTimer> m_loadRetry;
    int m_loadFailures = 0;  // failed loads in a row
    bool m_loadOpen = false;
};
