// The own account's record ("me", and "user" for the own id) and the answers to resolving a user name from a link
// ("tg_resolve", "tg_resolve_error"); the user information screen handles the other user
// events itself. The record is kept here only; the side menu redraws from it.
#include "app/controller.h"

#include "side_menu/side_menu.h"
#include "ui_kit/file_transfers.h"
#include "user_info/own_user_events.h"

void DuVezudOzoda::registerUserEvents() {
    registerEventHandler(corvid::Event::Me, [this](const QVariantMap &event) {
        const OwnUserRecord old{ownUserId, ownPhotoFileId, ownName, ownUsername, ownPhone};
        const OwnUserRecord now = own_user_after_me(old, event);
        ownUserId = now.id;
        ownPhotoFileId = now.photoFileId;
        ownName = now.name;
        ownUsername = now.username;
        ownPhone = now.phone;
        setStatus(QStringLiteral("ME id=%1").arg(ownUserId));
        appendLog(QStringLiteral("ME id=%1\n").arg(ownUserId));
        m_sideMenuPart->ownUserChanged(eventInt64(event, QStringLiteral("photo_small_id")));
    });
    // A "user" event about the own account keeps the record's name and picture current.
    registerEventHandler(corvid::Event::User, [this](const QVariantMap &event) {
        const qint64 id = eventInt64(event, QStringLiteral("id"));
        if (id == 0 || id != ownUserId) return;
        const QString name = eventText(event, QStringLiteral("name")).trimmed();
        if (!name.isEmpty()) ownName = name;
        const qint64 photo = eventInt64(event, QStringLiteral("photo_small_id"));
        if (photo >= 1) ownPhotoFileId = photo;
        m_sideMenuPart->ownUserChanged(photo);
    });
    registerEventHandler(corvid::Event::TgResolve, [this](const QVariantMap &event) {
        appendLog(QStringLiteral("ui: tg_resolve username=%1 chat_id=%2\n")
                      .arg(eventText(event, QStringLiteral("username")))
                      .arg(eventInt64(event, QStringLiteral("chat_id"))));
        const ResolveOutcome outcome = tg_resolve_outcome(event, pendingTgUsername);
        pendingTgResolveSent = false;
        if (!outcome.forPendingName) return;
        pendingTgUsername.clear();
        if (!outcome.toast.isEmpty()) showToast(outcome.toast);
        if (outcome.chatRow.isEmpty()) return;
        // A picture already here is shown at once; opening the chat fetches one that is not.
        QVariantMap row = outcome.chatRow;
        const qint64 photo = rowInt(row, rowkey::photoSmallId);
        const QString avatar = m_files->avatarPath(photo);
        if (!avatar.isEmpty()) row.insert(rowkey::avatarPath, avatar);
        openChatFromRow(row);
    });
    registerEventHandler(corvid::Event::TgResolveError, [this](const QVariantMap &event) {
        appendLog(QStringLiteral("ui: tg_resolve_error username=%1 code=%2 msg=%3\n")
                      .arg(eventText(event, QStringLiteral("username")))
                      .arg(eventInt64(event, QStringLiteral("code")))
                      .arg(eventText(event, QStringLiteral("message"))));
        const ResolveOutcome outcome = tg_resolve_error_outcome(event, pendingTgUsername);
        if (outcome.forPendingName) pendingTgUsername.clear();
        pendingTgResolveSent = false;
        showToast(outcome.toast);
    });
}
