#include "chat_info/chat_info_page.h"

#include "chat_info/shared_media_grid_provider.h"

#include "ui_kit/value_maps.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <QDir>
#include <QUrl>

using namespace bb::cascades;

namespace {
const QString kReq = QStringLiteral("req");
const QString kChatId = QStringLiteral("chat_id");
const QString kKind = QStringLiteral("kind");
constexpr int kPageSize = 60;
}  // namespace

ChatInfoPage::ChatInfoPage(Host &host, Look &look, const QString &appDir)
    : QObject(nullptr), m_host(host), m_look(look), m_screen(std::make_unique<ChatInfoScreen>(look, appDir)) {
    connectControls();
    m_look.registerPart(this);
}

ChatInfoPage::~ChatInfoPage() = default;

void ChatInfoPage::connectControls() {
    ChatInfoScreen &s = *m_screen;
    connect(s.header.backTap.data(), &TapHandler::tapped, this, &ChatInfoPage::onCloseChatInfo);
    for (const ChatInfoScreen::Tab &t : s.tabs)
        connect(t.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoTabTapped);
    connect(s.membersRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoMembersTapped);
    connect(s.linkRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoCopyLink);
    connect(s.notificationsRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoToggleNotifications);
    connect(s.clearHistoryRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoClearHistory);
    connect(s.joinRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoJoin);
    connect(s.leaveRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoLeave);
    connect(s.deleteChatRow.tap.data(), &TapHandler::tapped, this, &ChatInfoPage::onChatInfoDeleteChat);
    for (ChatInfoScreen::SharedList &l : s.shared) {
        connect(l.list.data(), &ListView::triggered, this, &ChatInfoPage::onChatInfoSharedTriggered);
        connect(l.scrollState.data(), &ListScrollStateHandler::atEndChanged, this,
                &ChatInfoPage::onChatInfoSharedAtEndChanged);
    }
}

void ChatInfoPage::registerEventHandlers(PartContext &host) {
    using Handler = void (ChatInfoPage::*)(const QVariantMap &);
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
        host.registerEventHandler(type, [this, handler](const QVariantMap &event) { (this->*handler)(event); });
}

bb::cascades::Container *ChatInfoPage::screen() const { return m_screen->chatInfoScreen; }

bool ChatInfoPage::isVisible() const { return screen() && screen()->isVisible(); }

ArrayDataModel *ChatInfoPage::sharedModel(SharedKind kind) const { return m_screen->shared[size_t(kind)].model; }

void ChatInfoPage::applyLook(const Look &look) { m_screen->applyLook(look, chatInfoTab); }

// -- Opening and closing.

void ChatInfoPage::onOpenChatInfo(TapEvent *) {
    const qint64 chatId = m_host.currentChatId();
    if (chatId == 0 || !screen()) return;
    m_host.appendLog(QStringLiteral("ui: open chat info\n"));
    if (sharedChatId != chatId) resetChatInfoSharedStateForChat(chatId);
    chatInfoTab = QStringLiteral("info");
    refreshChatInfoTabs();
    updateChatInfoFromModel();
    m_host.sendLine(QStringLiteral("chat_info %1").arg(chatId));
    m_host.showScreen(screen());
}

void ChatInfoPage::onCloseChatInfo(TapEvent *) {
    m_host.appendLog(QStringLiteral("ui: close chat info\n"));
    m_host.showChatPage();
}

// -- The Info pane.

void ChatInfoPage::updateChatInfoFromModel() {
    if (m_host.currentChatId() == 0) return;
    QVariantMap row;
    m_host.openChatRow(&row);
    updateChatInfoFromRow(row);
}

void ChatInfoPage::updateChatInfoFromRow(const QVariantMap &row) {
    const qint64 chatId = rowInt(row, rowkey::id);
    QVariantMap listRow;
    // A group's membership, when its details do not say, is whether it is in the chat list.
    const bool inChatList = chatId != 0 && chatId == m_host.currentChatId() ? m_host.openChatRow(&listRow) : false;
    const ChatInfoView v = chat_info_view(row, m_host.chatInfo(chatId), inChatList);
    ChatInfoScreen &s = *m_screen;
    s.header.title->setText(v.pageTitle);
    s.titleLabel->setText(v.title);
    s.subtitleLabel->setText(v.subtitle);
    s.aboutLabel->setText(v.about);
    s.aboutLabel->setVisible(!v.about.isEmpty());
    s.membersRow.caption->setText(v.membersCaption);
    s.membersRow.value->setText(v.membersValue);
    s.membersRow.row->setVisible(v.membersVisible);
    s.linkRow.value->setText(v.linkValue);
    s.linkRow.row->setVisible(v.linkVisible);
    s.notificationsRow.value->setText(v.notificationsValue);
    if (v.notificationsIcon == ChatInfoView::NotificationsIcon::Hidden) {
        s.notificationsIcon->setVisible(false);
    } else {
        const QString icon = v.notificationsIcon == ChatInfoView::NotificationsIcon::Muted
                                 ? QStringLiteral("assets/osicons/social_out_failed.png")
                                 : QStringLiteral("assets/osicons/social_out_sent.png");
        s.notificationsIcon->setImageSource(QUrl::fromLocalFile(QDir(s.appDir).absoluteFilePath(icon)));
        s.notificationsIcon->setVisible(true);
    }
    s.clearHistoryRow.row->setVisible(v.showClearHistory);
    s.joinRow.row->setVisible(v.showJoin);
    s.leaveRow.row->setVisible(v.showLeave);
    s.deleteChatRow.row->setVisible(v.showDeleteChat);
    show_info_avatar(s.avatar, v.avatarPath, v.chatId, v.title, v.avatarLetter, m_host.uiCacheDir());
}

// -- Tabs.

void ChatInfoPage::refreshChatInfoTabs() {
    QString kind = chatInfoTab.trimmed().toLower();
    if (kind != QLatin1String("info") && !shared_kind_from_text(kind, nullptr)) kind = QStringLiteral("info");
    chatInfoTab = kind;
    m_screen->showTab(kind, m_look.darkTheme());
}

void ChatInfoPage::onChatInfoTabTapped(TapEvent *) {
    auto *tap = qobject_cast<TapHandler *>(sender());
    if (!tap) return;
    selectTab(tap->property("chat_info_tab_kind").toString());
}

void ChatInfoPage::selectTab(const QString &tabKind) {
    const QString kindText = tabKind.trimmed().toLower();
    if (kindText.isEmpty()) return;
    chatInfoTab = kindText;
    refreshChatInfoTabs();
    SharedKind kind;
    const qint64 chatId = m_host.currentChatId();
    if (!shared_kind_from_text(kindText, &kind) || chatId == 0) return;
    if (sharedChatId != chatId) resetChatInfoSharedStateForChat(chatId);
    const SharedTabState &tab = m_tabs[size_t(kind)];
    if (!tab.loaded && !tab.loading)
        requestChatInfoShared(kindText, 0, kPageSize, true);
    else
        askAgainForMissingPictures(kind);
}

// A grid's cells ask for their missing pictures once; what they asked for may have been
// dropped since (another chat opened and emptied the media queue), so a grid shown again
// asks afresh. Pictures still queued are not queued twice.
void ChatInfoPage::askAgainForMissingPictures(SharedKind kind) {
    if (kind != SharedKind::Photo && kind != SharedKind::Video) return;
    ListView *list = m_screen->shared[size_t(kind)].list;
    ArrayDataModel *model = sharedModel(kind);
    auto *grid = list ? qobject_cast<SharedMediaGridItemProvider *>(list->listItemProvider()) : nullptr;
    if (!grid || !model) return;
    grid->forgetRequests();
    for (int i = 0; i < model->size(); ++i) model->replace(i, model->value(i));
}

// -- Shared lists.

void ChatInfoPage::setEmptyLabel(SharedKind kind, const QString &text, bool visible) {
    Label *label = m_screen->shared[size_t(kind)].emptyLabel;
    if (!label) return;
    if (!text.isNull()) label->setText(text);
    label->setVisible(visible);
}

void ChatInfoPage::resetChatInfoSharedStateForChat(qint64 chatId) {
    sharedChatId = chatId;
    for (int i = 0; i < kSharedKindCount; ++i) {
        m_tabs[size_t(i)] = SharedTabState();
        if (ArrayDataModel *model = sharedModel(SharedKind(i))) model->clear();
        setEmptyLabel(SharedKind(i), shared_empty_text(SharedKind(i)), true);
    }
}

void ChatInfoPage::reset() {
    resetChatInfoSharedStateForChat(0);
    chatInfoTab = QStringLiteral("info");
    refreshChatInfoTabs();
}

void ChatInfoPage::requestChatInfoShared(const QString &kindText, qint64 fromMessageId, int limit, bool reset) {
    const qint64 chatId = m_host.currentChatId();
    if (chatId == 0) return;
    if (sharedChatId != chatId) resetChatInfoSharedStateForChat(chatId);
    SharedKind kind;
    if (!shared_kind_from_text(kindText, &kind)) return;
    if (limit < 1) limit = kPageSize;
    sharedRequestCounter = qMax<qint64>(1, sharedRequestCounter + 1);
    const qint64 req = sharedRequestCounter;
    SharedTabState &tab = m_tabs[size_t(kind)];
    ArrayDataModel *model = sharedModel(kind);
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
    if (!model || model->isEmpty()) setEmptyLabel(kind, QStringLiteral("Loading…"), true);
    m_host.sendLine(QStringLiteral("shared64 %1 %2 %3 %4 %5")
                        .arg(req)
                        .arg(chatId)
                        .arg(shared_kind_text(kind))
                        .arg(fromMessageId)
                        .arg(limit));
}

void ChatInfoPage::onChatInfoSharedAtEndChanged(bool atEnd) {
    if (!atEnd || m_host.currentChatId() == 0) return;
    QObject *from = sender();
    for (int i = 0; i < kSharedKindCount; ++i) {
        if (from != m_screen->shared[size_t(i)].scrollState.data()) continue;
        SharedTabState &tab = m_tabs[size_t(i)];
        if (tab.loading || !tab.hasMore) return;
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
        const int index = indexPath.last().toInt();
        if (index < 0 || index >= l.model->size()) return;
        const QVariantMap row = l.model->value(index).toMap();
        const QString path = rowText(row, rowkey::mediaPath);
        const qint64 fileId = rowInt(row, rowkey::mediaFileId);
        const int w = row.value(QStringLiteral("w")).toInt();
        const int h = row.value(QStringLiteral("h")).toInt();
        switch (SharedKind(i)) {
            case SharedKind::Photo:
                m_host.openPhoto(path, fileId, w, h);
                break;
            case SharedKind::Video:
                m_host.openVideo(path, fileId, w, h);
                break;
            case SharedKind::File:
                m_host.openFile(path, fileId, rowText(row, QStringLiteral("name")));
                break;
            case SharedKind::Link: {
                const QString url = rowText(row, QStringLiteral("url")).trimmed();
                if (url.isEmpty())
                    m_host.showToast(QStringLiteral("No link"));
                else
                    m_host.openWebLink(url);
                break;
            }
        }
        return;
    }
}

SharedTabState *ChatInfoPage::sharedEventTab(const QVariantMap &event, SharedKind *kind) {
    const qint64 req = eventInt64(event, kReq);
    const qint64 chatId = eventInt64(event, kChatId);
    if (req < 1 || chatId == 0 || chatId != m_host.currentChatId()) return nullptr;
    if (!shared_kind_from_text(eventText(event, kKind), kind)) return nullptr;
    if (chatId != sharedChatId) resetChatInfoSharedStateForChat(chatId);
    SharedTabState &tab = m_tabs[size_t(*kind)];
    return tab.requestId == req ? &tab : nullptr;
}

void ChatInfoPage::handleSharedBegin(const QVariantMap &event) {
    SharedKind kind;
    if (SharedTabState *tab = sharedEventTab(event, &kind)) tab->loading = true;
}

void ChatInfoPage::handleSharedItem(const QVariantMap &event) {
    SharedKind kind;
    if (!sharedEventTab(event, &kind)) return;
    ArrayDataModel *model = sharedModel(kind);
    if (!model) return;
    const SharedRowCaches caches{[this](qint64 id) { return m_host.mediaPath(id); }};
    const QVariantMap row = shared_item_row(kind, event, caches);
    if (row.isEmpty()) return;
    model->append(QVariant(row));
    setEmptyLabel(kind, QString(), model->isEmpty());
}

void ChatInfoPage::handleSharedEnd(const QVariantMap &event) {
    SharedKind kind;
    SharedTabState *tab = sharedEventTab(event, &kind);
    if (!tab) return;
    tab->loading = false;
    tab->loaded = true;
    tab->totalCount = qMax<qint64>(0, eventInt64(event, QStringLiteral("total_count")));
    tab->nextFromMessageId = qMax<qint64>(0, eventInt64(event, QStringLiteral("next_from_message_id")));
    tab->hasMore = tab->nextFromMessageId >= 1;
    ArrayDataModel *model = sharedModel(kind);
    if (model && !model->isEmpty())
        setEmptyLabel(kind, QString(), false);
    else
        setEmptyLabel(kind, shared_empty_text(kind), true);
    // A list already standing at its end (scrolled there while this page was still coming in,
    // when the at-end report was ignored) reports no change again: the next page is asked now.
    const ChatInfoScreen::SharedList &shown = m_screen->shared[size_t(kind)];
    if (tab->hasMore && isVisible() && chatInfoTab == shared_kind_text(kind) && shown.scrollState &&
        shown.scrollState->isAtEnd())
        requestChatInfoShared(shared_kind_text(kind), tab->nextFromMessageId, kPageSize, false);
}

// -- Rows and buttons.

void ChatInfoPage::onChatInfoCopyLink(TapEvent *) {
    const qint64 chatId = m_host.currentChatId();
    if (chatId == 0) return;
    const QString username = chat_info_username(m_host.chatInfo(chatId));
    if (username.isEmpty()) return;
    m_host.copyToClipboard(chat_short_link(username));
    m_host.showToast(QStringLiteral("Copied"));
}

void ChatInfoPage::onChatInfoToggleNotifications(TapEvent *) {
    const qint64 chatId = m_host.currentChatId();
    if (chatId != 0) m_host.sendLine(QStringLiteral("mute_toggle %1").arg(chatId));
}

void ChatInfoPage::onChatInfoMembersTapped(TapEvent *) {
    m_host.showToast(QStringLiteral("Members list is not implemented yet"));
}

void ChatInfoPage::onChatInfoClearHistory(TapEvent *) { m_host.confirmChatAction(QStringLiteral("clear_history")); }
void ChatInfoPage::onChatInfoJoin(TapEvent *) { m_host.confirmChatAction(QStringLiteral("join")); }
void ChatInfoPage::onChatInfoLeave(TapEvent *) { m_host.confirmChatAction(QStringLiteral("leave")); }
void ChatInfoPage::onChatInfoDeleteChat(TapEvent *) { m_host.confirmChatAction(QStringLiteral("delete_chat")); }

// -- Events that change what the Info pane shows.

void ChatInfoPage::handleChatInfoChanged(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0 || chatId != m_host.currentChatId() || !isVisible()) return;
    updateChatInfoFromModel();
}

void ChatInfoPage::handleChatJoined(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    // The conversation asks for the joined chat's details again; until they come the pane
    // shows the membership the chat list stored.
    if (chatId == 0 || chatId != m_host.currentChatId() || !isVisible()) return;
    updateChatInfoFromModel();
}
