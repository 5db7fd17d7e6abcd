/*
 * Builds a hidden screen that has a header with back, and a scrolled body holding the avatar, a
 * send button and name, details and about labels. Tapping a sender's avatar sets the shown user,
 * name, avatar path and photo id, renders from the caches, asks the backend for the user's details
 * and shows the screen. updateUserInfoFromCaches reads that shared state, and the registered event
 * handlers call it again when matching user data arrives. A chat answer emits openChatRequested,
 * and a login reset clears the state through forgetUser.
 */
#include "user_info/user_info_page.h"

#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/display_cut.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/layout_helpers.h"
#include "user_info/user_info_view.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/scrollview.h>

#include <algorithm>

#include <QDir>
#include <QUrl>

using namespace bb::cascades;
using corvid::Command;
using corvid::EventMember;

namespace {
// The length passed to display_prefix to shorten a backend error message in the toast; the log
// keeps it whole.
constexpr int kErrorMessageLength = 160;
}  // namespace

// build runs first, so the header, labels and avatar exist before any handler can call
// updateUserInfoFromCaches, which uses them without checks.
UserInfoPage::UserInfoPage(PartContext &context) : QObject(nullptr), m_context(context) {
    build(context.look(), context.appDir());
    context.look().registerPart(this);
    // The shown user's picture replaces the letter as soon as it arrives.
    connect(&m_context.files(), &FileTransfers::avatarArrived, this, [this](qint64 fileId) {
        // Only the shown user's picture triggers a refresh; a photo id of 0 means none, and the
        // check keeps it from ever matching.
        if (fileId >= 1 && fileId == m_photoFileId) updateUserInfoFromCaches();
    });
    registerEventHandlers();
    m_context.registerLoginResetHandler([this](bool) { forgetUser(); });
}

UserInfoPage::~UserInfoPage() = default;

Container *UserInfoPage::screen() const { return m_screen; }

void UserInfoPage::build(const Look &look, const QString &appDir) {
    const InfoScreenMetrics m = info_screen_metrics(look.uiScale());
    m_screen = new Container();
    m_screen->setObjectName(QStringLiteral("user_info_screen"));
    m_screen->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    header = make_info_header(look, QStringLiteral("user_info"), QStringLiteral("User"));
    m_screen->add(header.bar);
    connect(header.backTap.data(), &TapHandler::tapped, this, &UserInfoPage::onCloseUserInfo);

    m_scroll = new ScrollView(m_screen);
    m_scroll->setScrollMode(ScrollMode::Vertical);
    m_scroll->setHorizontalAlignment(HorizontalAlignment::Fill);
    m_scroll->setVerticalAlignment(VerticalAlignment::Fill);
    set_quota(m_scroll, 1);
    body = new Container();
    body->setObjectName(QStringLiteral("user_info_body"));
    body->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    body->setHorizontalAlignment(HorizontalAlignment::Fill);
    body->setVerticalAlignment(VerticalAlignment::Fill);
    body->setLeftPadding(18);
    body->setRightPadding(18);
    body->setTopPadding(24);
    body->setBottomPadding(24);
    m_scroll->setContent(body);

    avatar = make_info_avatar(body, m.A, QStringLiteral("user_info"));
    sendButton = new Container(body);
    sendButton->setObjectName(QStringLiteral("user_info_send"));
    sendButton->setLayout(new AbsoluteLayout());
    sendButton->setPreferredSize(m.B2, m.B2);
    sendButton->setHorizontalAlignment(HorizontalAlignment::Center);
    sendButton->setTopMargin(18);
    sendButton->setClipContentToBounds(true);
    sendButton->setBackground(Color::fromARGB(0x00000000));
    auto *icon = new ImageView(sendButton);
    icon->setPreferredSize(0.72f * m.B2, 0.72f * m.B2);
    // The icon is 72% of the button and centred: if m.B2 is 100 the icon is 72 wide at offset 14
    // on each side.
    set_position(icon, (m.B2 - 0.72f * m.B2) / 2, (m.B2 - 0.72f * m.B2) / 2);
    icon->setScalingMethod(ScalingMethod::None);
    icon->setImageSource(
        QUrl::fromLocalFile(QDir(appDir).absoluteFilePath(QStringLiteral("assets/osicons/send_user.png"))));
    sendTap = new TapHandler(sendButton);
    sendButton->addGestureHandler(sendTap);
    connect(sendTap.data(), &TapHandler::tapped, this, &UserInfoPage::onUserInfoSendTapped);
    // Hidden until updateUserInfoFromCaches has a user to show.
    sendButton->setVisible(false);

    // The labels start empty and are filled per user by updateUserInfoFromCaches.
    nameLabel = info_label(body, QString(), 140, true);
    nameLabel->setObjectName(QStringLiteral("user_info_name"));
    nameLabel->setHorizontalAlignment(HorizontalAlignment::Center);
    nameLabel->setTopMargin(18);
    detailsLabel = info_label(body, QString(), 95, false, true);
    detailsLabel->setObjectName(QStringLiteral("user_info_details"));
    detailsLabel->textStyle()->setTextAlign(TextAlign::Center);
    detailsLabel->setHorizontalAlignment(HorizontalAlignment::Center);
    detailsLabel->setTopMargin(6);
    aboutLabel = info_label(body, QString(), 90, false, true);
    aboutLabel->setObjectName(QStringLiteral("user_info_about"));
    aboutLabel->textStyle()->setTextAlign(TextAlign::Left);
    aboutLabel->setHorizontalAlignment(HorizontalAlignment::Fill);
    aboutLabel->setTopMargin(18);
    aboutLabel->setVisible(false);

    // Stays hidden until showOnlyScreen in onSenderAvatarTapped; applyLook sets the first colours
    // now.
    m_screen->setVisible(false);
    applyLook(look);
}

// Colours come from info_palette for the dark or light theme; the body's fixed paddings and sizes
// are left alone.
void UserInfoPage::applyLook(const Look &look) {
    const InfoPalette c = info_palette(look.darkTheme());
    header.bar->setBackground(Color::fromARGB(c.bar));
    header.title->textStyle()->setColor(Color::fromARGB(c.text));
    m_screen->setBackground(Color::fromARGB(c.page));
    body->setBackground(Color::fromARGB(c.page));
    nameLabel->textStyle()->setColor(Color::fromARGB(c.text));
    detailsLabel->textStyle()->setColor(Color::fromARGB(c.secondary));
    aboutLabel->textStyle()->setColor(Color::fromARGB(c.secondary));
}

// Each entry pairs an event with a member handler, and each registered lambda forwards the event
// to that pointer to member on this page.
void UserInfoPage::registerEventHandlers() {
    using Handler = void (UserInfoPage::*)(const QVariantMap &);
    const std::pair<corvid::Event, Handler> handlers[] = {
        {corvid::Event::User, &UserInfoPage::handleUser},
        {corvid::Event::UserInfo, &UserInfoPage::handleUserInfo},
        {corvid::Event::OpenUserChat, &UserInfoPage::handleOpenUserChat},
        {corvid::Event::OpenUserChatError, &UserInfoPage::handleOpenUserChatError},
    };
    for (const auto &[type, handler] : handlers)
        m_context.registerEventHandler(type, [this, handler](const QVariantMap &event) { (this->*handler)(event); });
}

// The state is set before the refresh because updateUserInfoFromCaches reads it. The screen first
// shows what the caches hold, and the backend's answer refreshes it through handleUserInfo.
void UserInfoPage::onSenderAvatarTapped(qint64 userId, QString name, QString avatarPath, qint64 photoFileId) {
    if (userId < 1 || !m_screen) return;
    m_context.appendLog(QStringLiteral("ui: open user info user_id=%1").arg(userId));
    m_userId = userId;
    // The row's picture: shown when it is here, fetched and shown on arrival when not.
    m_photoFileId = std::max<qint64>(photoFileId, 0);
    m_name = name.trimmed();
    m_avatarPath = avatarPath.trimmed();
    updateUserInfoFromCaches();
    m_context.sendLine(corvid::commandLine(Command::UserInfo, {userId}));
    m_context.showOnlyScreen(m_screen);
}

void UserInfoPage::updateUserInfoFromCaches() {
    // No shown user, so nothing to draw; the widgets keep what they showed last.
    if (m_userId < 1) return;
    const InfoTables &tables = m_context.infoTables();
    const UserInfoView v = user_info_view(m_userId, m_name, tables.userInfo(m_userId), tables.userStatusText(m_userId));
    header.title->setText(v.name);
    nameLabel->setText(v.name);
    detailsLabel->setText(v.details);
    // Each optional label is hidden when its text is empty, so no blank gap is left.
    detailsLabel->setVisible(!v.details.isEmpty());
    aboutLabel->setText(v.about);
    aboutLabel->setVisible(!v.about.isEmpty());
    sendButton->setVisible(true);
    // Prefers a cached picture from wantAvatar. When that is empty the row's path is used, and
    // avatarArrived later triggers a redraw.
    QString path = m_avatarPath.trimmed();
    // The user's picture when it is here; otherwise it is fetched and shown on arrival.
    const QString picture = m_context.files().wantAvatar(m_photoFileId);
    if (!picture.isEmpty()) path = picture;
    show_info_avatar(avatar, path, m_userId, v.name, v.letter, m_context.dataDir() + QStringLiteral("/ui-cache"));
}

// Only the state is cleared, not the widgets. With no user, later user events are ignored, and the
// next open overwrites every label.
void UserInfoPage::forgetUser() {
    m_userId = 0;
    m_photoFileId = 0;
    m_name.clear();
    m_avatarPath.clear();
}

void UserInfoPage::onUserInfoSendTapped(TapEvent *) {
    // With no user shown, no chat request is sent.
    if (m_userId < 1) return;
    m_context.appendLog(QStringLiteral("ui: open user chat user_id=%1").arg(m_userId));
    m_context.sendLine(corvid::commandLine(Command::OpenUserChat, {m_userId}));
}

// Does not forget the user, so a late user_info answer still refreshes the hidden screen.
void UserInfoPage::onCloseUserInfo(TapEvent *) {
    m_context.appendLog(QStringLiteral("ui: close user info"));
    m_context.showMainScreen();
}

void UserInfoPage::handleUser(const QVariantMap &event) {
    const qint64 id = corvid::eventInt64(event, EventMember::Id);
    // Events for another user, or with id 0, are ignored. An empty name keeps the one the screen
    // was opened with, and a photo below 1 keeps the old photo.
    if (id == 0 || id != m_userId) return;
    const QString name = corvid::eventText(event, EventMember::Name).trimmed();
    if (!name.isEmpty()) m_name = name;
    const qint64 photo = corvid::eventInt64(event, EventMember::PhotoSmallId);
    if (photo >= 1) m_photoFileId = photo;
    updateUserInfoFromCaches();
}

// The information tables took the event in first.
void UserInfoPage::handleUserInfo(const QVariantMap &event) {
    // Both conditions are needed: with no user shown, an event whose user id is 0 would otherwise
    // match m_userId.
    if (corvid::eventInt64(event, EventMember::UserId) == m_userId && m_userId >= 1) updateUserInfoFromCaches();
}

void UserInfoPage::handleOpenUserChat(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    // A chat id of 0 means no chat, so the screen stays as it is.
    if (chatId == 0) return;
    if (m_screen) m_screen->setVisible(false);
    QString title = m_name.trimmed();
    // The title is the shown name, falling back to the event's title when no name is known.
    if (title.isEmpty()) title = corvid::eventText(event, EventMember::Title).trimmed();
    emit openChatRequested(chatId, title);
}

void UserInfoPage::handleOpenUserChatError(const QVariantMap &event) {
    const QString message = corvid::eventText(event, EventMember::Message);
    m_context.appendLog(QStringLiteral("ui: open_user_chat_error user_id=%1 code=%2 msg=%3")
                            .arg(corvid::eventInt64(event, EventMember::UserId))
                            .arg(corvid::eventInt32(event, EventMember::Code))
                            .arg(message));
    QString toast = QStringLiteral("Can't open chat");
    // An empty message gives "Can't open chat"; the message "busy" gives "Can't open chat: busy",
    // and longer ones are cut through display_prefix.
    if (!message.trimmed().isEmpty()) toast += QStringLiteral(": ") + display_prefix(message, kErrorMessageLength);
    m_context.showToast(toast);
}
