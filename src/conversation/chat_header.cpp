/*
 * Fills the chat page's header controls held by ChatScreen from chat rows and the information
 * tables. showChat and showThread set the title and avatar when a chat or comment thread opens;
 * onAvatarArrived and updateAvatarFromChatList redraw the avatar later from the chat list's row,
 * and handleUser, once registerEventHandlers has run, redraws the subtitle when the private chat's
 * peer changes. Every control is null-checked, so a header whose controls are gone stays
 * unchanged.
 */
#include "conversation/chat_header.h"

#include "conversation/chat_subtitle.h"
#include "event_link/event_fields.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>

using namespace bb::cascades;

ChatHeader::ChatHeader(PartContext &context, const OpenChat &openChat, ChatScreen &screen)
    : QObject(nullptr), m_context(context), m_openChat(openChat), m_screen(screen) {
    connect(&context.files(), &FileTransfers::avatarArrived, this, &ChatHeader::onAvatarArrived);
}

void ChatHeader::registerEventHandlers() {
    m_context.registerEventHandler(corvid::Event::User, [this](const QVariantMap &event) { handleUser(event); });
}

void ChatHeader::showChat(const QVariantMap &row) {
    const QString title = display_name_text(rowText(row, rowkey::title));
    // The title is tested after display_name_text, so one made only of spaces falls back to
    // "Chat".
    setTitle(title.trimmed().isEmpty() ? QStringLiteral("Chat") : title);
    updateAvatarFromRow(row);
}

void ChatHeader::showThread(qint64 threadChatId) {
    setTitle(QStringLiteral("Comments"));
    updateSubtitle();
    // A made-up row with an empty picture path: the thread always gets the letter avatar, coloured
    // from the thread's chat id.
    updateAvatarFromRow({{rowkey::id, QString::number(threadChatId)},
                         {rowkey::title, QStringLiteral("Comments")},
                         {rowkey::avatarPath, QString()}});
}

void ChatHeader::setTitle(const QString &title) {
    if (m_screen.chatTitleLabel) m_screen.chatTitleLabel->setText(display_name_text(title));
}

QString ChatHeader::title() const { return m_screen.chatTitleLabel ? m_screen.chatTitleLabel->text() : QString(); }

void ChatHeader::updateAvatarFromRow(const QVariantMap &row) {
    const qint64 id = rowInt(row, rowkey::id);
    const QString title = rowText(row, rowkey::title);
    const QString avatarPath = rowText(row, rowkey::avatarPath);
    if (Container *box = m_screen.chatAvatarBox) {
        if (avatarPath.isEmpty()) {
            // The placeholder PNG is square at the box's preferred width, with a radius of about
            // 18/106 of the side, rounded to nearest and at least 2: n=106 gives (1908+53)/106=18,
            // n=60 gives 10.
            const int n = int(box->preferredWidth());
            const int radius = qMax(2, (18 * n + 53) / 106);
            const QString background = ensure_bubble_bg_png_in(m_context.dataDir() + QStringLiteral("/ui-cache"), n, n,
                                                               radius, placeholder_avatar_color(id, title));
            // An empty path means no PNG came back, and a flat colour stands in.
            if (background.isEmpty())
                box->setBackground(Color::fromARGB(0xFF2B7CFF));
            else
                box->setBackground(ImagePaint(QUrl::fromLocalFile(background)));
        } else {
            // With a picture the box turns transparent and the image covers it.
            box->setBackground(Color::fromARGB(0x00000000));
        }
    }
    if (ImageView *image = m_screen.chatAvatarImage) {
        if (avatarPath.isEmpty()) {
            image->resetImageSource();
            image->setVisible(false);
        } else {
            image->setImageSource(QUrl::fromLocalFile(avatarPath));
            image->setVisible(true);
        }
    }
    if (Label *letter = m_screen.chatAvatarLetter) {
        // The letter's text is kept current even while the picture hides it.
        letter->setText(avatar_placeholder_letter(title));
        letter->setVisible(avatarPath.isEmpty());
    }
}

void ChatHeader::updateAvatarFromChatList() {
    if (m_openChat.currentChatId == 0 || m_openChat.threadMode) return;
    const QVariantMap row = m_context.chatRow(m_openChat.currentChatId);
    if (!row.isEmpty()) updateAvatarFromRow(row);
}

// The header shows the open chat's picture as soon as it is here.
void ChatHeader::onAvatarArrived(qint64 fileId, const QString &path) {
    if (m_openChat.currentChatId == 0) return;
    QVariantMap row = m_context.chatRow(m_openChat.currentChatId);
    // Only the file that is the open chat's small photo counts; the path goes into a copy of the
    // row, so the avatar is drawn as if the row already had it.
    if (rowInt(row, rowkey::photoSmallId) != fileId) return;
    row.insert(rowkey::avatarPath, path);
    updateAvatarFromRow(row);
}

void ChatHeader::updateSubtitle() {
    Label *label = m_screen.chatSubtitleLabel;
    if (!label) return;
    QString text;
    if (m_openChat.currentChatId != 0)
        text =
            chat_header_subtitle(m_openChat.currentChatType, m_context.infoTables().chatInfo(m_openChat.currentChatId),
                                 m_context.infoTables().userStatusTexts());
    label->setText(text);
    // No open chat or an empty subtitle hides the label rather than leaving a blank line.
    label->setVisible(!text.isEmpty());
}

void ChatHeader::handleUser(const QVariantMap &event) {
    const qint64 userId = corvid::eventInt64(event, corvid::EventMember::Id);
    if (userId < 1) return;
    // The status text is in the information tables already.
    if (m_openChat.currentChatId == 0 || !m_openChat.isPrivateLike()) return;
    const QVariantMap info = m_context.infoTables().chatInfo(m_openChat.currentChatId);
    // Only the user who is this private chat's peer redraws it; other users' events are ignored
    // here.
    if (valueInt64(info, QStringLiteral("peer_user_id")) == userId) updateSubtitle();
}
