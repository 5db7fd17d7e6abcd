/*
 * ActionsTest builds, for every test, private chat 100 with a title header, a hidden selection bar
 * of tappable containers and a list whose ArrayDataModel backs MessageHistory. MessageActions is
 * attached to all of these, and its request signals are recorded in calls. Tests place rows with
 * putRow and answer property requests through feed or cacheProps. They drive the platform dialogs
 * with newestOfKind, itemsOf and answer. TearDown destroys actions before history and cancels
 * leftover dialogs before deleting the widgets.
 */
#pragma once
// MessageActions over the fake context that records what it sends, logs and toasts, the open
// chat's history over a stand-in list (the rows the flows read and mark), its signals recorded
// as the calls it makes on the other parts, stand-in selection bar controls and the platform's
// real dialogs, answered in-process as a user would.
#include <gtest/gtest.h>

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <corvid/platform/system_ui.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include "conversation/actions/forward_delete_dialogs.h"
#include "conversation/actions/message_actions.h"
#include "conversation/actions/message_menu.h"
#include "conversation/actions/message_selection.h"
#include "conversation/history/message_history.h"
#include "support/fake_part_context.h"
#include "ui_kit/value_maps.h"
#include "widget_app_test_support.h"

// Lets gtest print QString values in assertion messages as quoted text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace actions_test {

inline void ensureApp() {
    // Static, so the data folder outlives every test that runs on the one application set up with
    // it.
    static QTemporaryDir dataDir;
    widget_test::ensureCascadesApp("actions_test",
                                   {{"CORVID_DATA_DIR", dataDir.path()}, {"CORVID_TOAST_TIMEOUT_MS", "0"}});
}

inline void settle() {
    // One round would leave events queued by handlers still waiting, so several rounds let short
    // chains of such events finish.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Malformed JSON gives an empty map, because fromJson then returns a null document.
inline QVariantMap ev(const QString &json) { return QJsonDocument::fromJson(json.toUtf8()).toVariant().toMap(); }

// A "message_properties" answer; flags is the set of granted keys, by their short names:
// self, all, edit, forward, reply, copy, pin.
inline QVariantMap propsEvent(qint64 chat, qint64 id, const QStringList &flags) {
    QVariantMap e{{"type", "message_properties"}, {"chat_id", chat}, {"id", id}};
    static const QHash<QString, QString> keys{{"self", "can_be_deleted_only_for_self"},
                                              {"all", "can_be_deleted_for_all_users"},
                                              {"edit", "can_be_edited"},
                                              {"forward", "can_be_forwarded"},
                                              {"reply", "can_be_replied"},
                                              {"copy", "can_be_copied"},
                                              {"pin", "can_be_pinned"}};
    // All seven keys are always present, each true only when its short name is in flags. For
    // example, {"edit"} sets can_be_edited true and the other six false. Unknown names are
    // ignored.
    for (auto it = keys.begin(); it != keys.end(); ++it) e.insert(it.value(), flags.contains(it.key()));
    return e;
}
inline QVariantMap propsError(qint64 chat, qint64 id) {
    return {{"type", "message_properties_error"},
            {"chat_id", chat},
            {"id", id},
            {"code", 400},
            {"message", "MESSAGE_NOT_FOUND"}};
}

// A chat row of the chat list (the forward targets).
inline QVariantMap chatRow(qint64 id, const QString &title) { return {{"id", QString::number(id)}, {"title", title}}; }

// id is a decimal string and outgoing is the text "true" or "false", the same form chatRow uses
// for its id.
inline QVariantMap textRow(qint64 id, const QString &text, bool outgoing = false) {
    return {{"id", QString::number(id)},
            {"text", text},
            {"content_type", "messageText"},
            {"outgoing", outgoing ? "true" : "false"},
            {"sending_state", ""}};
}

// The open dialogs of the platform, newest last.
inline QJsonArray openUis() { return corvid::platform::describeOpenUis(); }
inline QJsonObject newestOfKind(const QString &kind) {
    const QJsonArray all = openUis();
    // Walks from the end because the list is newest last. Returns an empty object when no dialog
    // of that kind is open.
    for (int i = all.size() - 1; i >= 0; --i)
        if (all.at(i).toObject().value("kind").toString() == kind) return all.at(i).toObject();
    return {};
}
inline QStringList itemsOf(const QJsonObject &dialog) {
    QStringList out;
    // An item may be a plain string or an object with a text field, and both become their text.
    for (const QJsonValue &v : dialog.value("items").toArray())
        out << (v.isObject() ? v.toObject().value("text").toString() : v.toString());
    return out;
}
inline void answer(const QJsonObject &a) {
    const QString error = corvid::platform::answerOpenUi(a);
    // ASSERT_TRUE returns only from this helper, so settle is skipped on an error, while the
    // calling test goes on unless it checks for the fatal failure.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    settle();
}

class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        chat.currentChatId = 100;
        chat.currentChatType = "private";
        header = new bb::cascades::Container();
        bar = new bb::cascades::Container();
        bar->setVisible(false);
        // The name argument is unused. Each button is a container under bar with its own
        // TapHandler, and the cancel tap is later found through findChild.
        auto button = [this](const char *) {
            auto *b = new bb::cascades::Container(bar.data());
            b->addGestureHandler(new bb::cascades::TapHandler(b));
            return b;
        };
        cancel = button("cancel");
        count = new bb::cascades::Label(bar.data());
        reply = button("reply");
        del = button("delete");
        fwd = button("forward");
        title = new bb::cascades::Label(header.data());
        title->setText("Maya Patel");
        list = new bb::cascades::ListView();
        // rows is parented to list, so deleting list in TearDown also deletes the model.
        rows = new bb::cascades::ArrayDataModel(list.data());
        list->setDataModel(rows);
        // history reads and edits the same model that putRow fills.
        history = std::make_unique<MessageHistory>(context, chat, list, rows);
        actions = std::make_unique<MessageActions>(context, chat, *history);
        MessageActions::SelectionBarControls c;
        c.chatHeaderBar = header;
        c.selectionBar = bar;
        c.cancelTap = cancel->findChild<bb::cascades::TapHandler *>();
        c.countLabel = count;
        c.replyButton = reply;
        c.deleteButton = del;
        c.forwardButton = fwd;
        c.messagesList = list;
        c.chatTitleLabel = title;
        actions->attachSelectionBar(c);
        // What the flows ask of the other parts of the chat page.
        MessageActions *a = actions.get();
        QObject::connect(a, &MessageActions::replyRequested,
                         [this](qint64 id) { calls << QStringLiteral("reply %1").arg(id); });
        QObject::connect(a, &MessageActions::editRequested,
                         [this](qint64 id) { calls << QStringLiteral("edit %1").arg(id); });
        QObject::connect(a, &MessageActions::reactionsRequested,
                         [this](qint64 id) { calls << QStringLiteral("reactions %1").arg(id); });
        QObject::connect(a, &MessageActions::saveAsRequested,
                         [this](qint64 id) { calls << QStringLiteral("save_as %1").arg(id); });
        QObject::connect(a, &MessageActions::selectionModeEntered,
                         [this] { calls << QStringLiteral("selection entered"); });
    }
    void TearDown() override {
        // actions was built over *history, so it is destroyed first.
        actions.reset();
        history.reset();
        settle();
        // Any dialog a test left open is cancelled one at a time. The loop stops when the platform
        // refuses an answer, so it cannot spin forever.
        while (!openUis().isEmpty()) {
            if (!corvid::platform::answerOpenUi({{"result", "cancel"}}).isEmpty()) break;
            settle();
        }
        // These widgets have no parent, so they are deleted here. A QPointer that became null
        // because something deleted its widget earlier makes the delete do nothing.
        delete header;
        delete bar;
        delete list;
    }
    void feed(const QVariantMap &e) {
        const QString type = e.value("type").toString();
        // Events of any other type are ignored.
        if (type == "message_properties") actions->handleMessageProperties(e);
        if (type == "message_properties_error") actions->handleMessagePropertiesError(e);
    }
    void cacheProps(qint64 id, const QStringList &flags) {
        // The request is made before the answer is fed, so the answer arrives for an outstanding
        // request of the open chat.
        actions->requestMessageProperties(id);
        feed(propsEvent(chat.currentChatId, id, flags));
    }
    // The loaded row of a message of the open chat (its "id" is the message's).
    void putRow(const QVariantMap &row) {
        // Replaces the row with the same message id, or appends a new one when the history has
        // none, so calling it twice updates instead of duplicating.
        const int index = history->findMessageIndexById(row.value("id").toLongLong());
        if (index >= 0)
            rows->replace(index, row);
        else
            rows->append(row);
    }
    QVariantMap rowOf(qint64 id) const { return history->messageRow(id); }
    // Counts the lines the fake context recorded that begin with prefix.
    int linesStartingWith(const QString &prefix) const {
        int n = 0;
        for (const QString &line : context.lines) n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

    FakePartContext context;
    OpenChat &chat = context.chat;
    QPointer<bb::cascades::Container> header, bar, cancel, reply, del, fwd;
    QPointer<bb::cascades::Label> count, title;
    QPointer<bb::cascades::ListView> list;
    bb::cascades::ArrayDataModel *rows = nullptr;
    std::unique_ptr<MessageHistory> history;
    std::unique_ptr<MessageActions> actions;
    // The other parts' work the flows asked for, in order.
    QStringList calls;
};

}  // namespace actions_test
