/*
 * Drives the chat information screen for the open chat: an Info pane drawn from the chat list row
 * and the info tables, and shared-content tabs (photos, videos, files, links) loaded from the
 * backend page by page. Opening the screen draws the cached data at once and then sends
 * "chat_info"; the reply and the other chat events arrive through handlers registered with the
 * context. The shared lists belong to one chat at a time (m_sharedChatId): a request or event for
 * another open chat first resets every tab. Each tab accepts only events for its latest request
 * id, so late replies to earlier requests are dropped. Taps on rows and buttons go out as signals
 * for other parts to open media, links or chat actions.
 */
#include "chat_info/chat_info_page.h"

#include "chat_info/chat_info_view.h"
#include "chat_info/shared_item_texts.h"
#include "chat_info/shared_grid_downloads.h"
#include "chat_info/shared_list_providers.h"
#include "chat_info/shared_media_grid_provider.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/system/Clipboard>

#include <QTimer>

using namespace bb::cascades;
using corvid::Command;
using corvid::EventMember;

namespace {
// The number of shared items asked for per page; it is also used when a caller passes a limit
// below 1.
constexpr int kPageSize = 60;
}  // namespace

ChatInfoPage::ChatInfoPage(PartContext &context)
    : QObject(nullptr),
      m_context(context),
      m_look(context.look()),
      m_screen(std::make_unique<ChatInfoScreen>(m_look, context.appDir())) {
    connectControls();
    // Photo and Video tabs get a grid provider plus a downloader for missing pictures; the File
    // and Link tabs get list providers.
    attachSharedItemProviders(m_look.uiScale());
    m_look.registerPart(this);
    registerEventHandlers();
    // An arrived file fills the shared rows that show it, which redraws their cells.
    connect(&m_context.files(), &FileTransfers::arrived, this, [this](qint64 fileId, const QString &path) {
        for (SharedKind kind : {SharedKind::Photo, SharedKind::Video, SharedKind::File})
            set_shared_media_path(sharedModel(kind), fileId, path);
    });
    // A login reset, whatever its flag, empties every shared list and returns the screen to the
    // Info tab.
    m_context.registerLoginResetHandler([this](bool) { reset(); });
}

ChatInfoPage::~ChatInfoPage() = default;

void ChatInfoPage::connectControls() {
    ChatInfoScreen &s = *m_screen;
    connect(s.header.backTap.data(), &TapHandler::tapped, this, &ChatInfoPage::onCloseChatInfo);
    // All tab taps go to one slot, which tells the tabs apart by the "chat_info_tab_kind" property
    // on the sending tap handler.
    for (const ChatInfoScreen::Tab &t : s.tabs)
        connect(t.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoTabTapped);
    connect(s.membersRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoMembersTapped);
    connect(s.linkRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoCopyLink);
    connect(s.notificationsRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoToggleNotifications);
    connect(s.clearHistoryRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoClearHistory);
    connect(s.joinRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoJoin);
    connect(s.leaveRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoLeave);
    connect(s.deleteChatRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoDeleteChat);
    // All shared lists share the same two slots, which find the list by comparing the sender with
    // each list or scroll-state handler.
    for (ChatInfoScreen::SharedList &l : s.shared) {
        connect(l.list.data(), &ListView::triggered, this, &ChatInfoPage::onChatInfoSharedTriggered);
        connect(l.scrollState.data(), &ListScrollStateHandler::atEndChanged, this,
                &ChatInfoPage::onChatInfoSharedAtEndChanged);
    }
}

void ChatInfoPage::attachSharedItemProviders(float scale) {
    for (SharedKind kind : {SharedKind::Photo, SharedKind::Video}) {
        auto *grid = new SharedMediaGridItemProvider(scale, this);
        m_screen->setSharedItemProvider(kind, grid);
        // A missing picture is queued for download; the cells on screen go first.
        new SharedGridDownloads(m_context.files(), m_screen->shared[size_t(kind)].list, grid, this);
    }
    m_screen->setSharedItemProvider(SharedKind::File, new SharedFileItemProvider(scale, this));
    auto *links = new SharedLinkItemProvider(scale, this);
    // A link tapped inside a cell and the row's own triggered signal both end in openLinkOnce,
    // which lets only the first of them through in one event-loop turn.
    connect(links, &SharedLinkItemProvider::webLinkActivated, this, &ChatInfoPage::openLinkOnce);
    m_screen->setSharedItemProvider(SharedKind::Link, links);
}

void ChatInfoPage::registerEventHandlers() {
    using Handler = void (ChatInfoPage::*)(const QVariantMap &);
    // ChatInfo, ChatMuteToggled and ChatNotify all only redraw the Info pane for the open chat.
    const std::pair<corvid::Event, Handler> handlers[] = {
        // The chat list merged the details and the mute state before these run.
        {corvid::Event::ChatInfo, &ChatInfoPage::handleChatInfoChanged},
        {corvid::Event::ChatMuteToggled, &ChatInfoPage::handleChatInfoChanged},
        {corvid::Event::ChatNotify, &ChatInfoPage::handleChatInfoChanged},
        {corvid::Event::ChatJoined, &ChatInfoPage::handleChatJoined},
        {corvid::Event::SharedBegin, &ChatInfoPage::handleSharedBegin},
        {corvid::Event::SharedItem, &ChatInfoPage::handleSharedItem},
        {corvid::Event::SharedEnd, &ChatInfoPage::handleSharedEnd},
    };
    for (const auto &[type, handler] : handlers)
        m_context.registerEventHandler(type, [this, handler](const QVariantMap &event) { (this->*handler)(event); });
}

bb::cascades::Container *ChatInfoPage::screen() const { return m_screen->chatInfoScreen; }

// False when the screen container was never built.
bool ChatInfoPage::isVisible() const { return screen() && screen()->isVisible(); }

ArrayDataModel *ChatInfoPage::sharedModel(SharedKind kind) const { return m_screen->shared[size_t(kind)].model; }

void ChatInfoPage::applyLook(const Look &look) { m_screen->applyLook(look, m_tab); }

qint64 ChatInfoPage::currentChatId() const { return m_context.openChat().currentChatId; }

// Returns true with the chat list's row for the open chat. Otherwise it builds a row from the
// open-chat state, with the title hint only when the hint was given for this same chat, and
// returns false.
bool ChatInfoPage::openChatRow(QVariantMap *row) const {
    const OpenChat &chat = m_context.openChat();
    if (chat.currentChatId != 0) {
        const QVariantMap listed = m_context.chatRow(chat.currentChatId);
        if (!listed.isEmpty()) {
            *row = listed;
            return true;
        }
    }
    *row = {{rowkey::id, textInt(chat.currentChatId)},
            {rowkey::title, chat.currentChatId == m_titleHintChatId ? m_titleHint : QString()},
            {rowkey::chatType, chat.currentChatType},
            {rowkey::mutedKnown, textBool(chat.currentChatMutedKnown)},
            {rowkey::muted, textBool(chat.currentChatMuted)}};
    return false;
}

QString ChatInfoPage::uiCacheDir() const { return m_context.dataDir() + QStringLiteral("/ui-cache"); }

// -- Opening and closing.

void ChatInfoPage::onOpenChatInfo(const QString &titleHint) {
    const qint64 chatId = currentChatId();
    // Nothing opens without an open chat and a built screen.
    if (chatId == 0 || !screen()) return;
    m_titleHintChatId = chatId;
    m_titleHint = titleHint;
    m_context.appendLog(QStringLiteral("ui: open chat info"));
    // Opening another chat's info clears all shared lists; reopening the same chat keeps the pages
    // already loaded.
    if (m_sharedChatId != chatId) resetChatInfoSharedStateForChat(chatId);
    m_tab = QStringLiteral("info");
    refreshChatInfoTabs();
    // The pane shows the cached data first; the backend's reply comes back as a ChatInfo event,
    // and handleChatInfoChanged redraws it.
    updateChatInfoFromModel();
    m_context.sendLine(corvid::commandLine(Command::ChatInfo, {chatId}));
    m_context.showOnlyScreen(screen());
}

void ChatInfoPage::onCloseChatInfo(TapEvent *) {
    m_context.appendLog(QStringLiteral("ui: close chat info"));
    m_context.showMainScreen();
}

// -- The Info pane.

void ChatInfoPage::updateChatInfoFromModel() {
    if (currentChatId() == 0) return;
    QVariantMap row;
    // The return value is not needed here: a listed row and a built row are drawn the same way.
    openChatRow(&row);
    updateChatInfoFromRow(row);
}

void ChatInfoPage::updateChatInfoFromRow(const QVariantMap &row) {
    const qint64 chatId = rowInt(row, rowkey::id);
    QVariantMap listRow;
    // A group's membership, when its details do not say, is whether it is in the chat list.
    const bool inChatList = chatId != 0 && chatId == currentChatId() ? openChatRow(&listRow) : false;
    const ChatInfoView v = chat_info_view(row, m_context.infoTables().chatInfo(chatId), inChatList);
    m_screen->showView(v, uiCacheDir());
}

// -- Tabs.

void ChatInfoPage::refreshChatInfoTabs() {
    // Anything that is neither "info" nor a known shared kind falls back to Info; for example
    // "Bogus" becomes "info".
    QString kind = m_tab.trimmed().toLower();
    if (kind != QLatin1String("info") && !shared_kind_from_text(kind, nullptr)) kind = QStringLiteral("info");
    m_tab = kind;
    m_screen->showTab(kind, m_look.darkTheme());
}

void ChatInfoPage::onChatInfoTabTapped(TapEvent *) {
    auto *tap = qobject_cast<TapHandler *>(sender());
    if (!tap) return;
    selectTab(tap->property("chat_info_tab_kind").toString());
}

void ChatInfoPage::selectTab(const QString &tabKind) {
    const QString kindText = tabKind.trimmed().toLower();
    // An empty kind is ignored, and the current tab stays.
    if (kindText.isEmpty()) return;
    m_tab = kindText;
    refreshChatInfoTabs();
    SharedKind kind;
    const qint64 chatId = currentChatId();
    // For the Info tab, or with no open chat, only the tab is switched.
    if (!shared_kind_from_text(kindText, &kind) || chatId == 0) return;
    if (m_sharedChatId != chatId) resetChatInfoSharedStateForChat(chatId);
    const SharedTabState &tab = m_tabs[size_t(kind)];
    // A first visit loads the first page from scratch; a tab already loaded or loading only has
    // its grid ask again for missing pictures.
    if (!tab.loaded && !tab.loading)
        requestChatInfoShared(kindText, 0, kPageSize, true);
    else
        askAgainForMissingPictures(kind);
}

// A grid's cells ask for their missing pictures once; what they asked for may have been
// dropped since (another chat opened and emptied the media queue), so a grid shown again
// asks afresh. Pictures still queued are not queued twice.
void ChatInfoPage::askAgainForMissingPictures(SharedKind kind) {
    // Only the picture grids download anything, so the File and Link tabs have nothing to ask
    // again.
    if (kind != SharedKind::Photo && kind != SharedKind::Video) return;
    ListView *list = m_screen->shared[size_t(kind)].list;
    ArrayDataModel *model = sharedModel(kind);
    auto *grid = list ? qobject_cast<SharedMediaGridItemProvider *>(list->listItemProvider()) : nullptr;
    if (!grid || !model) return;
    grid->forgetRequests();
    // Replacing each item with itself makes the ListView rebuild its cells, which is what makes
    // them ask for their pictures again.
    for (int i = 0; i < model->size(); ++i) model->replace(i, model->value(i));
}

// -- Shared lists.

void ChatInfoPage::setEmptyLabel(SharedKind kind, const QString &text, bool visible) {
    Label *label = m_screen->shared[size_t(kind)].emptyLabel;
    if (!label) return;
    // A null text keeps the label's current text and changes only its visibility; the shared-item
    // handlers pass QString() for this.
    if (!text.isNull()) label->setText(text);
    label->setVisible(visible);
}

void ChatInfoPage::resetChatInfoSharedStateForChat(qint64 chatId) {
    // Chat 0 (from reset) ties the lists to no chat, so the next request or event for the open
    // chat resets them again.
    m_sharedChatId = chatId;
    for (int i = 0; i < kSharedKindCount; ++i) {
        // A fresh state also drops the tab's request id, so replies to earlier requests no longer
        // match in sharedEventTab.
        m_tabs[size_t(i)] = SharedTabState();
        if (ArrayDataModel *model = sharedModel(SharedKind(i))) model->clear();
        setEmptyLabel(SharedKind(i), shared_empty_text(SharedKind(i)), true);
    }
}

void ChatInfoPage::reset() {
    resetChatInfoSharedStateForChat(0);
    m_tab = QStringLiteral("info");
    refreshChatInfoTabs();
}

void ChatInfoPage::requestChatInfoShared(const QString &kindText, qint64 fromMessageId, int limit, bool reset) {
    const qint64 chatId = currentChatId();
    if (chatId == 0) return;
    if (m_sharedChatId != chatId) resetChatInfoSharedStateForChat(chatId);
    SharedKind kind;
    if (!shared_kind_from_text(kindText, &kind)) return;
    if (limit < 1) limit = kPageSize;
    // One counter serves all tabs and is kept at 1 or above, because sharedEventTab rejects
    // request ids below 1.
    m_sharedRequestCounter = qMax<qint64>(1, m_sharedRequestCounter + 1);
    const qint64 req = m_sharedRequestCounter;
    SharedTabState &tab = m_tabs[size_t(kind)];
    ArrayDataModel *model = sharedModel(kind);
    // A reset starts from the newest items with an empty model; a next page needs a model to
    // append to and otherwise sends nothing.
    if (reset) {
        tab.nextFromMessageId = 0;
        tab.totalCount = 0;
        tab.hasMore = false;
        if (model) model->clear();
    } else if (!model) {
        return;
    }
    tab.loading = true;
    tab.requestId = req;
    // "Loading…" shows only while nothing is listed, so the rows already shown stay visible while
    // a next page loads.
    if (!model || model->isEmpty()) setEmptyLabel(kind, QStringLiteral("Loading…"), true);
    m_context.sendLine(
        corvid::commandLine(Command::Shared64, {req, chatId, shared_kind_text(kind), fromMessageId, limit}));
}

void ChatInfoPage::onChatInfoSharedAtEndChanged(bool atEnd) {
    // Only reaching the end of a list asks for more; leaving the end does nothing.
    if (!atEnd || currentChatId() == 0) return;
    QObject *from = sender();
    for (int i = 0; i < kSharedKindCount; ++i) {
        if (from != m_screen->shared[size_t(i)].scrollState.data()) continue;
        SharedTabState &tab = m_tabs[size_t(i)];
        // A report that comes while a page is still loading is dropped; handleSharedEnd checks the
        // scroll position itself once that page is done.
        if (tab.loading || !tab.hasMore) return;
        // More pages without a usable cursor are treated as the end of the list.
        if (tab.nextFromMessageId < 1) {
            tab.hasMore = false;
            return;
        }
        requestChatInfoShared(shared_kind_text(SharedKind(i)), tab.nextFromMessageId, kPageSize, false);
        return;
    }
}

void ChatInfoPage::onChatInfoSharedTriggered(QVariantList indexPath) {
    if (indexPath.isEmpty()) return;
    QObject *from = sender();
    for (int i = 0; i < kSharedKindCount; ++i) {
        const ChatInfoScreen::SharedList &l = m_screen->shared[size_t(i)];
        if (from != l.list.data()) continue;
        if (!l.model) return;
        // The last element of the index path is the row in the flat model.
        const int index = indexPath.last().toInt();
        if (index < 0 || index >= l.model->size()) return;
        const QVariantMap row = l.model->value(index).toMap();
        const QString path = rowText(row, rowkey::mediaPath);
        const qint64 fileId = rowInt(row, rowkey::mediaFileId);
        // Width and height are read as plain keys and are 0 when the row lacks them.
        const int w = row.value(QStringLiteral("w")).toInt();
        const int h = row.value(QStringLiteral("h")).toInt();
        switch (SharedKind(i)) {
            case SharedKind::Photo:
                emit photoOpenRequested(path, fileId, w, h);
                break;
            case SharedKind::Video:
                emit videoOpenRequested(path, fileId, w, h);
                break;
            case SharedKind::File:
                emit fileOpenRequested(path, fileId, rowText(row, QStringLiteral("name")));
                break;
            case SharedKind::Link: {
                const QString url = rowText(row, QStringLiteral("url")).trimmed();
                if (url.isEmpty())
                    m_context.showToast(QStringLiteral("No link"));
                else
                    openLinkOnce(url);
                break;
            }
        }
        return;
    }
}

void ChatInfoPage::openLinkOnce(const QString &url) {
    // At most one link opens per event-loop turn; the zero-delay timer reopens the gate once the
    // current events are handled.
    if (m_linkOpenedThisTap) return;
    m_linkOpenedThisTap = true;
    QTimer::singleShot(0, this, [this] { m_linkOpenedThisTap = false; });
    emit webLinkOpenRequested(url);
}

// Returns the event's tab only when the request id is positive, the chat is the open chat, the
// kind is known, and the id matches the tab's latest request; otherwise it returns null. For
// example, with photo requests 5 and then 6 sent, events carrying 5 are ignored.
SharedTabState *ChatInfoPage::sharedEventTab(const QVariantMap &event, SharedKind *kind) {
    const qint64 req = corvid::eventInt64(event, EventMember::Req);
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    if (req < 1 || chatId == 0 || chatId != currentChatId()) return nullptr;
    if (!shared_kind_from_text(corvid::eventText(event, EventMember::Kind), kind)) return nullptr;
    if (chatId != m_sharedChatId) resetChatInfoSharedStateForChat(chatId);
    SharedTabState &tab = m_tabs[size_t(*kind)];
    return tab.requestId == req ? &tab : nullptr;
}

void ChatInfoPage::handleSharedBegin(const QVariantMap &event) {
    SharedKind kind;
    // A begin event only marks the tab as loading again.
    if (SharedTabState *tab = sharedEventTab(event, &kind)) tab->loading = true;
}

void ChatInfoPage::handleSharedItem(const QVariantMap &event) {
    SharedKind kind;
    if (!sharedEventTab(event, &kind)) return;
    ArrayDataModel *model = sharedModel(kind);
    if (!model) return;
    // The cache lets a row carry the local path of a file that has already been downloaded.
    const SharedRowCaches caches{[this](qint64 id) { return m_context.files().mediaPath(id); }};
    const QVariantMap row = shared_item_row(kind, event, caches);
    // Events that shared_item_row turns into an empty row are skipped.
    if (row.isEmpty()) return;
    model->append(QVariant(row));
    // After an append the model is not empty, so this hides the empty label while keeping its
    // text.
    setEmptyLabel(kind, QString(), model->isEmpty());
}

void ChatInfoPage::handleSharedEnd(const QVariantMap &event) {
    SharedKind kind;
    SharedTabState *tab = sharedEventTab(event, &kind);
    if (!tab) return;
    tab->loading = false;
    tab->loaded = true;
    // Negative values clamp to 0, and a cursor of 0 means no more pages; for example, a
    // NextFromMessageId of -1 becomes 0 and sets hasMore to false.
    tab->totalCount = qMax<qint64>(0, corvid::eventInt64(event, EventMember::TotalCount));
    tab->nextFromMessageId = qMax<qint64>(0, corvid::eventInt64(event, EventMember::NextFromMessageId));
    tab->hasMore = tab->nextFromMessageId >= 1;
    ArrayDataModel *model = sharedModel(kind);
    if (model && !model->isEmpty())
        setEmptyLabel(kind, QString(), false);
    else
        setEmptyLabel(kind, shared_empty_text(kind), true);
    // A list already standing at its end (scrolled there while this page was still coming in,
    // when the at-end report was ignored) reports no change again: the next page is asked now.
    const ChatInfoScreen::SharedList &shown = m_screen->shared[size_t(kind)];
    // This check applies only while the screen is visible and this kind's tab is the one shown.
    if (tab->hasMore && isVisible() && m_tab == shared_kind_text(kind) && shown.scrollState &&
        shown.scrollState->isAtEnd())
        requestChatInfoShared(shared_kind_text(kind), tab->nextFromMessageId, kPageSize, false);
}

// -- Rows and buttons.

void ChatInfoPage::onChatInfoCopyLink(TapEvent *) {
    const qint64 chatId = currentChatId();
    if (chatId == 0) return;
    const QString username = chat_info_username(m_context.infoTables().chatInfo(chatId));
    // A chat without a public username copies nothing and shows no toast.
    if (username.isEmpty()) return;
    bb::system::Clipboard clipboard;
    clipboard.clear();
    clipboard.insert(QStringLiteral("text/plain"), chat_short_link(username).toUtf8());
    m_context.showToast(QStringLiteral("Copied"));
}

void ChatInfoPage::onChatInfoToggleNotifications(TapEvent *) {
    const qint64 chatId = currentChatId();
    // The mute state shown changes only when the backend reports ChatMuteToggled, which redraws
    // the pane.
    if (chatId != 0) m_context.sendLine(corvid::commandLine(Command::MuteToggle, {chatId}));
}

void ChatInfoPage::onChatInfoMembersTapped(TapEvent *) {
    m_context.showToast(QStringLiteral("Members list is not implemented yet"));
}

// These rows only name the action; whoever listens to chatActionRequested carries it out.
void ChatInfoPage::onChatInfoClearHistory(TapEvent *) { emit chatActionRequested(QStringLiteral("clear_history")); }
void ChatInfoPage::onChatInfoJoin(TapEvent *) { emit chatActionRequested(QStringLiteral("join")); }
void ChatInfoPage::onChatInfoLeave(TapEvent *) { emit chatActionRequested(QStringLiteral("leave")); }
void ChatInfoPage::onChatInfoDeleteChat(TapEvent *) { emit chatActionRequested(QStringLiteral("delete_chat")); }

// -- Events that change what the Info pane shows.

void ChatInfoPage::handleChatInfoChanged(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    // Events for other chats, or while the screen is hidden, are ignored, because onOpenChatInfo
    // redraws the pane when the screen opens.
    if (chatId == 0 || chatId != currentChatId() || !isVisible()) return;
    updateChatInfoFromModel();
}

void ChatInfoPage::handleChatJoined(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    // The conversation asks for the joined chat's details again; until they come the pane
    // shows the membership the chat list stored.
    if (chatId == 0 || chatId != currentChatId() || !isVisible()) return;
    updateChatInfoFromModel();
}
