// The pinned messages panel: shown from the backend's pinned events for the open chat only,
// expanded to the list ("pinned_list <chat> 100") with the height rule, collapsed by a tap that
// jumps to the message through the history, and the toasts of pinning.
#include "chat_extras_test_support.h"

#include <gtest/gtest.h>

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <QStringList>

#include "conversation/pinned/pinned_item_provider.h"
#include "conversation/pinned/pinned_panel.h"
#include "support/fake_part_context.h"

using namespace extras_test;
using namespace bb::cascades;

namespace {

// Builds a hidden panel with its label, divider and list over an empty array model, makes chat 100
// the open chat, and records every id the panel asks the history to jump to. The tests show that
// 57.2 is the panel's collapsed height: a collapse always returns preferredHeight to it.
class PinnedFixture : public ::testing::Test {
protected:
    PinnedFixture() {
        // The application is ensured before any control is created, and the constructor then
        // builds the whole control tree under root.
        ensureApp();
        root = new Container();
        panel = new Container(root);
        label = new Label(panel);
        divider = new Container(panel);
        // The divider, panel and list all start hidden. Nothing should show until a pinned event
        // of chat 100 arrives.
        divider->setVisible(false);
        list = new ListView();
        list->setDataModel(new ArrayDataModel());
        panel->add(list);
        panel->setVisible(false);
        list->setVisible(false);
        // Every chat_id in the events below is compared with this value. Here 100 is the chat
        // whose pinned messages count, and 200 stands for any other chat.
        context.chat.currentChatId = 100;
        pinned = std::make_unique<PinnedPanel>(context, context.chat,
                                               PinnedPanel::Controls{panel, label, list, 57.2f, 1.0f, divider});
        // Each jumpRequested id is appended in emission order, so a test can check both the
        // targets and how many jumps there were.
        QObject::connect(pinned.get(), &PinnedPanel::jumpRequested, [this](qint64 id) { jumps << id; });
    }
    ~PinnedFixture() override {
        // The panel holds raw pointers into root's tree, so it is destroyed before that tree is
        // deleted.
        pinned.reset();
        delete root;
    }
    void pinMessage(const char *json) { pinned->handlePinnedMessage(ev(json)); }
    // Reads the "text" field of each model row in row order. The tests compare it with the texts
    // they expect after newline folding.
    QStringList listTexts() const {
        QStringList out;
        for (int i = 0; i < pinned->pinnedModel()->size(); ++i)
            out << pinned->pinnedModel()->value(i).toMap().value("text").toString();
        return out;
    }

    FakePartContext context;
    // The jumps the panel asked the history for.
    QList<qint64> jumps;
    Container *root = nullptr;
    Container *panel = nullptr;
    Label *label = nullptr;
    Container *divider = nullptr;
    ListView *list = nullptr;
    std::unique_ptr<PinnedPanel> pinned;
};

// The event of chat 200 leaves the panel hidden. The id may arrive as the string "9" and is still
// stored as 9. An empty text shows the content_type instead. "\r\n" becomes two spaces, so
// "a\r\nb" shows as "a  b". Showing the panel never expands the list and sends no backend line.
TEST_F(PinnedFixture, ThePinnedMessageOfTheOpenChatShowsThePanel) {
    pinMessage(R"({"type":"pinned_message","chat_id":200,"id":7,"text":"elsewhere"})");
    EXPECT_FALSE(panel->isVisible());
    pinMessage(R"({"type":"pinned_message","chat_id":100,"id":"9","content_type":"messagePhoto","text":""})");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("messagePhoto"));
    EXPECT_EQ(pinned->pinnedMessageId, 9);
    pinMessage(R"({"type":"pinned_message","chat_id":100,"id":12,"content_type":"messageText","text":"a\r\nb"})");
    EXPECT_EQ(label->text(), QStringLiteral("a  b"));
    EXPECT_EQ(pinned->pinnedMessageId, 12);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(context.lines.isEmpty());
}

TEST_F(PinnedFixture, ExpandingAsksForTheListAndFillsIt) {
    // While the panel is hidden, a toggle neither expands the panel nor sends a request.
    pinned->onTogglePinnedExpand();  // hidden panel: nothing
    EXPECT_FALSE(pinned->pinnedExpanded);
    pinMessage(R"({"type":"pinned_message","chat_id":100,"id":12,"text":"newest"})");
    // This stale row checks that expanding empties the model before the new list arrives.
    pinned->pinnedModel()->append(QVariantMap{{"id", "1"}, {"text", "stale"}});
    pinned->onTogglePinnedExpand();
    EXPECT_TRUE(pinned->pinnedExpanded);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(divider->isVisible());            // the header row stands apart from the list
    EXPECT_EQ(pinned->pinnedModel()->size(), 0);  // emptied at once
    // A single request line is sent for the open chat.
    EXPECT_EQ(context.lines, QStringList{"pinned_list 100 100"});

    pinned->handlePinnedListBegin(ev(R"({"type":"pinned_list_begin","chat_id":100,"gen":1})"));
    pinned->handlePinnedListItem(ev(R"({"type":"pinned_list_item","chat_id":100,"id":12,"content_type":"messageText",
                                        "text":"newest"})"));
    // This item belongs to chat 200, so it is dropped. Only two rows remain, in arrival order,
    // with "two\nlines" folded to "two lines" and the id kept as the string "4".
    pinned->handlePinnedListItem(ev(R"({"type":"pinned_list_item","chat_id":200,"id":13,"text":"other chat"})"));
    pinned->handlePinnedListItem(ev(R"({"type":"pinned_list_item","chat_id":100,"id":4,"content_type":"messageText",
                                        "text":"two\nlines"})"));
    pinned->handlePinnedListEnd(ev(R"({"type":"pinned_list_end","chat_id":100,"count":2})"));
    EXPECT_EQ(listTexts(), (QStringList{"newest", "two lines"}));
    EXPECT_EQ(pinned->pinnedModel()->value(1).toMap().value("id"), QVariant(QStringLiteral("4")));

    // A new pinned message while expanded asks for the list again.
    pinMessage(R"({"type":"pinned_message","chat_id":100,"id":15,"text":"another"})");
    EXPECT_EQ(context.lines, (QStringList{"pinned_list 100 100", "pinned_list 100 100"}));

    // Collapsing hides the list and asks nothing.
    pinned->onTogglePinnedExpand();
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(divider->isVisible());
    EXPECT_EQ(context.lines.size(), 2);
}

// Each case starts collapsed with no known page height, feeds the page frame, and expands. The
// cases are 1000 → 750, 400 → 236, 200 → 150, and 0 → 57.2, which is the collapsed height. The
// expanded size goes to both preferredHeight and maxHeight, and collapsing returns preferredHeight
// to 57.2.
TEST_F(PinnedFixture, ExpandedHeightFollowsThePage) {
    pinMessage(R"({"type":"pinned_message","chat_id":100,"id":12,"text":"x"})");
    const struct {
        float pageHeight;
        float expected;
    } cases[] = {{1000, 750}, {400, 236}, {200, 150}, {0, 57.2f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pageHeight);
        // Zeroing the stored height stops one case's frame from carrying into the next.
        pinned->chatScreenHeight = 0;
        pinned->onChatScreenLayoutFrameChanged(QRectF(0, 0, 480, c.pageHeight));
        pinned->pinnedExpanded = false;
        pinned->onTogglePinnedExpand();
        EXPECT_FLOAT_EQ(panel->preferredHeight(), c.expected);
        EXPECT_FLOAT_EQ(panel->maxHeight(), c.expected);
        EXPECT_TRUE(list->isVisible());
        pinned->onTogglePinnedExpand();
        EXPECT_FLOAT_EQ(panel->preferredHeight(), 57.2f);
    }
}

TEST_F(PinnedFixture, TapsCollapseAndJumpToTheMessage) {
    // No pinned id is set yet, so a header tap makes no jump request.
    pinned->onPinnedHeaderTapped();  // nothing pinned yet
    drainEvents();
    EXPECT_TRUE(jumps.isEmpty());
    pinMessage(R"({"type":"pinned_message","chat_id":100,"id":12,"text":"x"})");
    pinned->onChatScreenLayoutFrameChanged(QRectF(0, 0, 480, 1000));
    pinned->onTogglePinnedExpand();
    // An item is taken even without a list-begin event, which gives row 0 the id 4.
    pinned->handlePinnedListItem(ev(R"({"type":"pinned_list_item","chat_id":100,"id":4,"text":"older"})"));
    // Triggers row 0 through its index path. That collapses the panel and then jumps to id 4.
    list->emitTriggered(QVariantList{0});
    drainEvents();  // the jump follows the collapsed layout
    EXPECT_EQ(jumps, QList<qint64>{4});
    EXPECT_FALSE(pinned->pinnedExpanded);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FLOAT_EQ(panel->preferredHeight(), 57.2f);

    // A header tap jumps to the pinned message itself, id 12, without expanding.
    pinned->onPinnedHeaderTapped();
    drainEvents();
    EXPECT_EQ(jumps, (QList<qint64>{4, 12}));

    // With no open chat, a header tap asks for no jump.
    context.chat.currentChatId = 0;
    pinned->onPinnedHeaderTapped();
    drainEvents();
    EXPECT_EQ(jumps.size(), 2);
}

TEST_F(PinnedFixture, NoPinnedMessageOrAnotherChatEmptiesThePanel) {
    pinMessage(R"({"type":"pinned_message","chat_id":100,"id":12,"text":"x"})");
    pinned->onTogglePinnedExpand();
    pinned->handlePinnedListItem(ev(R"({"type":"pinned_list_item","chat_id":100,"id":12,"text":"x"})"));
    // A pinned_none event for another chat leaves the panel as it is. One for chat 100 clears
    // everything: visibility, expansion, the id, the rows and the label.
    pinned->handlePinnedNone(ev(R"({"type":"pinned_none","chat_id":200})"));
    EXPECT_TRUE(panel->isVisible());
    pinned->handlePinnedNone(ev(R"({"type":"pinned_none","chat_id":100})"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(pinned->pinnedExpanded);
    EXPECT_EQ(pinned->pinnedMessageId, 0);
    EXPECT_EQ(pinned->pinnedModel()->size(), 0);
    EXPECT_EQ(label->text(), QString());

    pinMessage(R"({"type":"pinned_message","chat_id":100,"id":12,"text":"x"})");
    // Switching chats through resetForChat also hides the panel and zeroes the id, without any
    // backend event.
    pinned->resetForChat();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(pinned->pinnedMessageId, 0);
}

// All three rows have no text, so the preview falls back to the content_type. Only row 2, the last
// of three, hides its separator.
TEST_F(PinnedFixture, TheLastRowOfTheListHasNoSeparator) {
    for (int id : {3, 2, 1})
        pinned->pinnedModel()->append(QVariantMap{{"id", QString::number(id)}, {"content_type", "messageVoiceNote"}});
    PinnedItemProvider *provider = pinned->itemProvider();
    ASSERT_TRUE(provider);
    for (int i = 0; i < 3; ++i) {
        // The item is never added to the list, so the unique_ptr owns and frees it.
        std::unique_ptr<VisualNode> item(provider->createItem(list, QString()));
        provider->updateItem(list, item.get(), QString(), QVariantList{i}, pinned->pinnedModel()->value(i));
        auto *sep = item->findChild<Container *>("sep");
        auto *preview = item->findChild<Label *>("preview");
        ASSERT_TRUE(sep && preview);
        EXPECT_EQ(sep->isVisible(), i != 2);
        EXPECT_EQ(preview->text(), QStringLiteral("messageVoiceNote"));
    }
}

// The entries read on either theme's panel: light grey on the dark one, dark grey on the light
// one (the light grey is hardly visible on its pale yellow).
TEST_F(PinnedFixture, ListEntriesFollowTheTheme) {
    pinned->pinnedModel()->append(QVariantMap{{"id", "3"}, {"text", "pinned"}});
    PinnedItemProvider *provider = pinned->itemProvider();
    ASSERT_TRUE(provider);
    const struct {
        bool dark;
        unsigned text, separator;
    } cases[] = {{true, 0xFFB0B0B0u, 0x4DFFFFFFu}, {false, 0xFF444444u, 0x33000000u}};
    // This item is created before any theme is set. Binding it under each theme checks that
    // updateItem, and not only createItem, applies the current text colour.
    std::unique_ptr<VisualNode> recycled(provider->createItem(list, QString()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dark);
        pinned->setDarkTheme(c.dark);
        // A new item and one made under the other theme, bound again.
        std::unique_ptr<VisualNode> fresh(provider->createItem(list, QString()));
        for (VisualNode *item : {fresh.get(), recycled.get()}) {
            provider->updateItem(list, item, QString(), QVariantList{0}, pinned->pinnedModel()->value(0));
            auto *preview = item->findChild<Label *>("preview");
            ASSERT_TRUE(preview);
            EXPECT_EQ(preview->textStyle()->color(), Color::fromARGB(c.text));
        }
        // The separator colour is checked only on an item created after the switch.
        std::unique_ptr<VisualNode> extra(provider->createItem(list, QString()));
        auto *sep = extra->findChild<Container *>("sep");
        ASSERT_TRUE(sep);
        EXPECT_EQ(sep->background(), Color::fromARGB(c.separator));
    }
}

// A pin_ok event toasts "Pinned". A pin_error with an empty message toasts "Pin failed", and one
// with a message toasts that message. Each error is logged with its chat, id, code and message.
TEST_F(PinnedFixture, PinningToasts) {
    pinned->handlePinOk(ev(R"({"type":"pin_ok","chat_id":100,"id":12})"));
    pinned->handlePinError(ev(R"({"type":"pin_error","chat_id":100,"id":12,"code":400,"message":""})"));
    pinned->handlePinError(
        ev(R"({"type":"pin_error","chat_id":100,"id":12,"code":403,"message":"CHAT_ADMIN_REQUIRED"})"));
    EXPECT_EQ(context.toasts, (QStringList{"Pinned", "Pin failed", "CHAT_ADMIN_REQUIRED"}));
    EXPECT_EQ(context.logLines.last(), QStringLiteral("[event] pin_error chat_id=100 msg_id=12 code=403 "
                                                      "message=CHAT_ADMIN_REQUIRED\n"));
}

}  // namespace
