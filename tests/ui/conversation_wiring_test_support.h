#pragma once
// The connections the controller makes between the chat list and the conversation
// (InterfaceParts::connectChatListAndConversation, and the open chat's handlers registered
// after the chat list's), for tests that run the two parts without it,
// and the fake context reading the chat list's rows as the controller's does; and the two
// parts made and connected so, for a fixture to hold.
#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "conversation/conversation_controller.h"
#include "support/fake_part_context.h"
#include "ui_kit/look.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <memory>

namespace conversation_test {

inline void connectChatListAndConversation(FakePartContext &context, ChatListController &chats,
                                           ConversationController &conversation) {
    context.openChatOf = &conversation.openChat();
    context.chatRowsOf = [&chats] {
        QList<QVariantMap> rows;
        bb::cascades::ArrayDataModel *model = chats.rows();
        for (int i = 0; model && i < model->size(); ++i) rows.append(model->value(i).toMap());
        return rows;
    };
    // The open chat's handlers after the chat list's, as where the parts are made.
    conversation.registerOpenChatEventHandlers();
    QObject::connect(chats.listView(), &bb::cascades::ListView::triggered, &conversation,
                     &ConversationController::onChatTriggered);
    QObject::connect(&conversation, &ConversationController::chatOpening, &chats,
                     &ChatListController::noteReturnAnchor);
    QObject::connect(&conversation, &ConversationController::chatPageShown, &chats,
                     &ChatListController::updateScrollRole);
    QObject::connect(&conversation, &ConversationController::backToChats, &chats, &ChatListController::showAfterChat);
    QObject::connect(&conversation, &ConversationController::outboxReadMarkChosen, &chats,
                     &ChatListController::setReadOutboxMark);
    QObject::connect(&conversation, &ConversationController::chatsReloadRequested, &chats,
                     &ChatListController::loadChats);
}

// The look and the two parts over one context, made in the order the controller makes them
// and connected as above. A fixture derives from it and calls makeParts(context) in its SetUp.
struct ChatListAndConversation {
    void makeParts(FakePartContext &context) {
        look = std::make_unique<Look>(context.appDir(), context.dataDir());
        conversation = std::make_unique<ConversationController>(context, *look);
        chatList = std::make_unique<ChatListController>(context, *look);
        connectChatListAndConversation(context, *chatList, *conversation);
    }

    std::unique_ptr<Look> look;
    std::unique_ptr<ConversationController> conversation;
    std::unique_ptr<ChatListController> chatList;
};

}  // namespace conversation_test
