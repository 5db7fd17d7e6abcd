#pragma once
// The chat list as a part of the controller: the chat list screen (its header bar with the
// menu and search buttons, the list view), the rows' model and order (ChatListModel), the row
// provider, the avatars of the rows and the handlers of the chat events. The controller
// creates it, owns it and hands it the events through registerEventHandler().
//
// The open chat's side of the chat events: after the list has handled a chat event whose
// chat was the open chat when the event arrived, the handlers registered for its type with
// registerOpenChatHandler() run, in registration order. The conversation part registers there
// for what it shows of the open chat (its header title, read marks, a chat that went away).
#include "common/event_catalog.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"
#include "ui_kit/value_maps.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>
#include <map>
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

    // Asks the backend for the first chats of the list.
    void loadChats();
    // After a real logout (another account may log in next): the previous account's rows and
    // index hints.
    void forgetAccountChats();

    // The rows that show a chat picture (its rounded copy at path).
    void setAvatarPathForFile(qint64 fileId, const QString &path);

    using OpenChatHandler = std::function<void(const QVariantMap &event)>;
    void registerOpenChatHandler(corvid::Event type, OpenChatHandler handler);

    void applyLook(const Look &look) override;

private:
    void buildScreen(Look &look);
    void registerEventHandlers();
    // Registers `handler` for `type`, followed by the open chat's handlers of that type.
    void on(corvid::Event type, void (ChatListController::*handler)(const QVariantMap &));
    void runOpenChatHandlers(corvid::Event type, const QVariantMap &event);

    void handleChatsBegin(const QVariantMap &event);
    void handleChat(const QVariantMap &event);
    void handleChatsEnd(const QVariantMap &event);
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

    PartContext &m_host;
    std::unique_ptr<ChatListModel> m_model;
    QPointer<bb::cascades::Container> m_screen;
    QPointer<bb::cascades::Container> m_headerBar;
    QPointer<bb::cascades::ListView> m_list;
    QPointer<bb::cascades::ArrayDataModel> m_rows;
    QPointer<ChatItemProvider> m_provider;
    QPointer<bb::cascades::ListScrollStateHandler> m_scrollHandler;
    QPointer<bb::cascades::TapHandler> m_searchTap;
    std::map<corvid::Event, QVector<OpenChatHandler>> m_openChatHandlers;
};
