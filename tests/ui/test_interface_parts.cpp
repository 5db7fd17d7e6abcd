// The parts as InterfaceParts makes them, over the fake context: the order in which they see an
// event about the open chat (the chat list's row first, then the conversation's side of it),
// told by what each does in one journal (lines, toasts, row changes, the header, leaving).
#include "app/interface_parts.h"
#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "conversation/conversation_controller.h"
#include "support/fake_part_context.h"
#include "ui_kit/look.h"
#include "widget_app_test_support.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <QJsonDocument>
#include <QMetaMethod>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Readable values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

bb::cascades::Application *app() {
    static QTemporaryDir dataDir;
    return widget_test::ensureCascadesApp(
        "interface_parts_test", {{"CORVID_DATA_DIR", dataDir.path()}, {"CORVID_DEVICE_ROOT", dataDir.path()}});
}

QVariantMap ev(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).toVariant().toMap(); }

// The fake context that also writes the lines sent and the toasts shown into the journal.
class JournalContext : public FakePartContext {
public:
    SendResult sendLine(const QString &line) override {
        note(QStringLiteral("line ") + line);
        return FakePartContext::sendLine(line);
    }
    void showToast(const QString &text) override {
        note(QStringLiteral("toast ") + text);
        FakePartContext::showToast(text);
    }
    // One entry for a run of the same entries (a row changed twice by one handler).
    void note(const QString &entry) {
        if (journal.isEmpty() || journal.last() != entry) journal.append(entry);
    }
    QStringList journal;
};

class InterfacePartsFixture : public ::testing::Test {
public:
    void SetUp() override {
        app();
        parts = std::make_unique<InterfaceParts>(context, context.look(), true);
        ChatListController &chats = parts->chatList();
        ConversationController &conversation = parts->conversation();
        context.openChatOf = &conversation.openChat();
        context.chatRowsOf = [&chats] {
            QList<QVariantMap> rows;
            for (int i = 0; i < chats.rows()->size(); ++i) rows.append(chats.rows()->value(i).toMap());
            return rows;
        };
        context.screens = {chats.screen(), conversation.chatScreen().chatScreen};
        context.showOnlyScreen(chats.screen());

        event(R"({"type":"chat","id":10,"title":"Ten","chat_type":"private","order":"1000"})");
        event(R"({"type":"chat","id":20,"title":"Twenty","chat_type":"supergroup","order":"2000"})");
        conversation.openChatById(20, QString());
        conversation.onOpenChatTimeout();
        event(R"({"type":"history_end","chat_id":20,"clear":true,"count":0})");

        const auto chatRows = [this] { context.note(QStringLiteral("chat rows")); };
        bb::cascades::ArrayDataModel *rows = chats.rows();
        QObject::connect(rows, &bb::cascades::DataModel::itemAdded, chatRows);
        QObject::connect(rows, &bb::cascades::DataModel::itemUpdated, chatRows);
        QObject::connect(rows, &bb::cascades::DataModel::itemRemoved, chatRows);
        QObject::connect(rows, &bb::cascades::DataModel::itemsChanged, chatRows);
        QObject::connect(conversation.messagesModel(), &bb::cascades::DataModel::itemAdded,
                         [this] { context.note(QStringLiteral("message rows")); });
        QObject::connect(conversation.chatScreen().chatTitleLabel.data(), &bb::cascades::Label::textChanged,
                         [this](const QString &title) { context.note(QStringLiteral("header ") + title); });
        QObject::connect(&conversation, &ConversationController::backToChats,
                         [this] { context.note(QStringLiteral("back to chats")); });
        context.journal.clear();
    }
    void TearDown() override {
        // The screens own their controls; here no scene holds them.
        QPointer<bb::cascades::Container> listScreen = parts->chatList().screen();
        QPointer<bb::cascades::Container> page = parts->conversation().chatScreen().chatScreen;
        parts.reset();
        delete listScreen;
        delete page;
    }

    void event(const char *json) { context.dispatch(ev(json)); }

    JournalContext context;
    std::unique_ptr<InterfaceParts> parts;
};

// An event about the open chat reaches the chat list's row before the conversation shows it;
// about another chat, only the row changes.
TEST_F(InterfacePartsFixture, TheChatRowTakesAnEventBeforeTheOpenChat) {
    struct Case {
        const char *event;
        QStringList journal;
    };
    const Case cases[] = {
        {R"({"type":"chat_title","chat_id":20,"title":"Renamed"})", {"chat rows", "header Renamed"}},
        {R"({"type":"chat_title","chat_id":10,"title":"Other"})", {"chat rows"}},
        {R"({"type":"message_new","chat_id":20,"id":600,"outgoing":false,"text":"hi"})",
         {"chat rows", "message rows", "line read 20 600"}},
        {R"({"type":"message_new","chat_id":10,"id":601,"outgoing":false,"text":"hi"})", {"chat rows"}},
        {R"({"type":"history_cleared","chat_id":20})", {"toast History cleared", "line history 20 30"}},
        {R"({"type":"chat_joined","chat_id":20})", {"toast Joined", "line chats 60", "line chat_info 20"}},
        {R"({"type":"chat_joined","chat_id":10})", {"toast Joined", "line chats 60"}},
        {R"({"type":"chat_deleted","chat_id":20})", {"toast Deleted", "chat rows", "line close 20", "back to chats"}},
    };
    for (const Case &c : cases) {
        context.journal.clear();
        event(c.event);
        EXPECT_EQ(context.journal, c.journal) << c.event;
    }
    EXPECT_EQ(parts->conversation().openChat().currentChatId, 0);
}

// The chat list handles the chat events its rows show and passes none on: no signal of it
// carries an event to another part, and the events only the open chat shows (its details and
// online count) reach no handler of the list.
TEST(ChatListEvents, TheChatListHandlesItsRowsOnly) {
    app();
    QStringList signalsWithAnEvent;
    const QMetaObject &meta = ChatListController::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Signal) continue;
        const QList<QByteArray> types = method.parameterTypes();
        if (std::any_of(types.begin(), types.end(),
                        [](const QByteArray &type) { return type == "QVariantMap" || type.contains("Event"); }))
            signalsWithAnEvent.append(QString::fromLatin1(method.methodSignature()));
    }
    EXPECT_EQ(signalsWithAnEvent, QStringList{});

    FakePartContext context;
    context.chat.currentChatId = 20;
    // The shared owners (the information tables) have registered theirs already.
    const auto handlers = [&context] {
        return QVector<int>{context.handlerCount(corvid::Event::ChatTitle),
                            context.handlerCount(corvid::Event::ChatInfo),
                            context.handlerCount(corvid::Event::ChatOnlineCount)};
    };
    const QVector<int> before = handlers();
    auto chats = std::make_unique<ChatListController>(context, context.look());
    const QVector<int> after = handlers();
    EXPECT_EQ(after[0], before[0] + 1);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    QPointer<bb::cascades::Container> screen = chats->screen();
    chats.reset();
    delete screen;
}

}  // namespace
