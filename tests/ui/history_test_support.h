/*
 * Builds an offscreen scene per test (a root container holding a list view whose model the history
 * writes into, shown on a page set as the application's scene) and puts a MessageHistory over the
 * fixture's context, open chat, list and model. Tests drive it only through its paging handlers,
 * with begin, clearEvent, end, firstPage and olderPage building the backend's events for kChat.
 * The history's signals and the model's change signals feed plain counters and lists that tests
 * read and reset. Tests read the outcome through ids, row, lines and logs.
 */
#pragma once
// A message history over a real list view and model of the toolkit stand-in, offscreen, with
// the fake context recording what the history sends and logs, the history's signals recorded,
// and builders for the backend's history events.
#include <gtest/gtest.h>

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pane.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "conversation/history/message_history.h"
#include "conversation/history/history_row_updates.h"
#include "conversation/history/reply_previews.h"
#include "ui_kit/value_maps.h"
#include "support/fake_part_context.h"
#include "widget_app_test_support.h"

// Readable values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace history_test {

// The folder is static, so it lives until the process exits and every call passes the same data
// path to the application.
inline bb::cascades::Application *app() {
    static QTemporaryDir dataDir;
    return widget_test::ensureCascadesApp("history_test", {{"CORVID_DATA_DIR", dataDir.path()}});
}

inline void settle() { widget_test::settleLayout(); }

// Events as parsed JSON lines.
inline QVariantMap ev(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).toVariant().toMap(); }

// One label per row, showing its id.
class IdRowProvider : public bb::cascades::ListItemProvider {
public:
    using ListItemProvider::ListItemProvider;
    // Every row gets the same preferred height of 80, so in the 1280-high list about 16 rows fill
    // the view, which keeps scrolling and visibility predictable.
    bb::cascades::VisualNode *createItem(bb::cascades::ListView *, const QString &) override {
        auto *label = new bb::cascades::Label();
        label->setPreferredHeight(80);
        return label;
    }
    void updateItem(bb::cascades::ListView *, bb::cascades::VisualNode *item, const QString &, const QVariantList &,
                    const QVariant &data) override {
        // The label shows the row's "id" entry; a row without one shows an empty label.
        static_cast<bb::cascades::Label *>(item)->setText(data.toMap().value(QStringLiteral("id")).toString());
    }
};

// The one chat id used by every event builder and set as the open chat.
constexpr qint64 kChat = 100;

class HistoryFixture : public ::testing::Test {
public:
    // Entries of extra replace the defaults; for example message(5, 2, {{"outgoing", true}}) gives
    // an outgoing message 5 of generation 2 with text "m5".
    static QVariantMap message(qint64 id, qint64 gen, const QVariantMap &extra = {}) {
        QVariantMap m{{"type", "message"}, {"chat_id", kChat},  {"gen", gen},
                      {"id", id},          {"outgoing", false}, {"text", QStringLiteral("m%1").arg(id)}};
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) m.insert(it.key(), it.value());
        return m;
    }
    // The same message as a live arrival: no "gen", and the type "message_new".
    static QVariantMap messageNew(qint64 id, const QVariantMap &extra = {}) {
        QVariantMap m = message(id, 0, extra);
        m.remove("gen");
        m.insert("type", "message_new");
        return m;
    }

protected:
    // The chat's id and type are set before the history is made, and the signal counters are
    // connected only after resetForOpenedChat, so they count nothing the reset did.
    HistoryFixture() {
        app();
        root = new bb::cascades::Container();
        root->setPreferredSize(720, 1280);
        list = new bb::cascades::ListView(root);
        list->setPreferredSize(720, 1280);
        model = new bb::cascades::ArrayDataModel(list);
        list->setDataModel(model);
        list->setListItemProvider(new IdRowProvider(list));
        page = new bb::cascades::Page();
        page->setContent(root);
        app()->setScene(page);
        chat.currentChatId = kChat;
        chat.currentChatType = QStringLiteral("supergroup");
        history = std::make_unique<MessageHistory>(context, chat, list, model);
        history->resetForOpenedChat();
        QObject::connect(history.get(), &MessageHistory::newestPageShown, [this] { ++newestPagesShown; });
        QObject::connect(history.get(), &MessageHistory::rowsRemoved,
                         [this](const QSet<qint64> &ids) { removed << ids; });
        QObject::connect(history.get(), &MessageHistory::newestThreadPageWanted,
                         [this](qint64 channel, qint64 post) { threadPagesWanted << qMakePair(channel, post); });
        using bb::cascades::DataModel;
        QObject::connect(model, &DataModel::itemAdded, [this](QVariantList) { ++added; });
        QObject::connect(model, &DataModel::itemUpdated, [this](QVariantList) { ++updated; });
        QObject::connect(model, &DataModel::itemRemoved, [this](QVariantList) { ++removedRows; });
        QObject::connect(model, &DataModel::itemsChanged, [this] { ++blockChanges; });
    }
    // The history goes first, while the list and model it points at still exist; then the scene is
    // cleared and pending deferred deletions are run so no widget outlives the test.
    ~HistoryFixture() override {
        history.reset();
        app()->setScene(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // from becomes "from_message_id"; 0, the default, is what a first page uses.
    void begin(qint64 gen, bool clear, qint64 from = 0) {
        history->paging().handleHistoryBegin(QVariantMap{
            {"type", "history_begin"}, {"chat_id", kChat}, {"gen", gen}, {"clear", clear}, {"from_message_id", from}});
    }
    void clearEvent(qint64 gen) {
        history->paging().handleHistoryClear(QVariantMap{{"type", "history_clear"}, {"chat_id", kChat}, {"gen", gen}});
    }
    void end(qint64 gen, bool clear, qint64 count) {
        history->paging().handleHistoryEnd(
            QVariantMap{{"type", "history_end"}, {"chat_id", kChat}, {"gen", gen}, {"clear", clear}, {"count", count}});
    }
    // A first page of the messages first..last, delivered newest first as the backend does.
    void firstPage(qint64 gen, qint64 first, qint64 last, const QList<qint64> &skip = {}) {
        // For example firstPage(1, 10, 14, {12}) sends 14, 13, 11, 10 and an end whose count is 4,
        // the messages actually delivered.
        begin(gen, true);
        clearEvent(gen);
        int count = 0;
        for (qint64 id = last; id >= first; --id) {
            if (skip.contains(id)) continue;
            history->paging().handleMessage(message(id, gen));
            ++count;
        }
        end(gen, true, count);
    }
    // The answer to "history_more <from>": the messages first..last.
    void olderPage(qint64 gen, qint64 from, qint64 first, qint64 last) {
        begin(gen, false, from);
        int count = 0;
        // The last >= 1 guard turns a range ending at 0 or below into an empty answer with count
        // 0, as when there is nothing older; count grows with each id delivered.
        for (qint64 id = last; id >= first && last >= 1; --id, ++count)
            history->paging().handleMessage(message(id, gen));
        end(gen, false, count);
    }
    // The ids in model order, top row first.
    std::vector<qint64> ids() const {
        std::vector<qint64> out;
        for (int i = 0; i < model->size(); ++i) out.push_back(rowInt(model->value(i).toMap(), rowkey::id));
        return out;
    }
    // Looks the row up by the history's own index search; an id it cannot find gives an empty map.
    QVariantMap row(qint64 id) const {
        const int i = history->findMessageIndexById(id);
        return i < 0 ? QVariantMap() : model->value(i).toMap();
    }
    // Zeroes only the model counters; newestPagesShown, removed and threadPagesWanted keep their
    // values.
    void resetCounts() { added = updated = removedRows = blockChanges = 0; }
    int linesStartingWith(const QString &prefix) const {
        int n = 0;
        for (const QString &line : lines) n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool logged(const QString &text) const { return logs.contains(text); }

    // Declared before the references below, which are initialised in declaration order and so bind
    // to an already constructed context.
    FakePartContext context;
    // What the history sent and logged, through its context.
    QStringList &lines = context.lines;
    QStringList &logs = context.logLines;
    // Its signals: first pages shown at their end, rows removed, thread pages asked for.
    int newestPagesShown = 0;
    QList<QSet<qint64>> removed;
    QList<QPair<qint64, qint64>> threadPagesWanted;
    // The open chat the history and the context's readers share.
    OpenChat &chat = context.chat;
    bb::cascades::Container *root = nullptr;
    bb::cascades::ListView *list = nullptr;
    bb::cascades::ArrayDataModel *model = nullptr;
    bb::cascades::Page *page = nullptr;
    std::unique_ptr<MessageHistory> history;
    // One count per model signal: items added, updated, removed, and whole-model itemsChanged
    // notices.
    int added = 0, updated = 0, removedRows = 0, blockChanges = 0;
};

// True for an empty or one-element list; a repeated id counts as out of order.
inline bool strictlyAscending(const std::vector<qint64> &ids) {
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i - 1] >= ids[i]) return false;
    return true;
}

}  // namespace history_test
