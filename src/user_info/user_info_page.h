#pragma once
// The user information screen as a part: a sender's avatar in the message list opens it for
// that user; it shows the name, user name, status, phone and about text from the information
// tables and asks the backend for the user's details ("user_info"); its send button asks for
// the private chat with the user ("open_user_chat"), and the answer asks the conversation to
// open it (openChatRequested). Back returns to the main screen.
#include "ui_kit/info_screen_parts.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"
#include "ui_kit/value_maps.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace bb::cascades {
class Container;
class Label;
class ScrollView;
class TapEvent;
class TapHandler;
}  // namespace bb::cascades

class UserInfoPage : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // Registers for its events and the login's loss, and follows the pictures' arrivals.
    explicit UserInfoPage(PartContext &context);
    ~UserInfoPage() override;

    bb::cascades::Container *screen() const;
    void applyLook(const Look &look) override;

    void updateUserInfoFromCaches();
    // Back to the chat list, or the login lost: the shown user is forgotten (hidden screen).
    void forgetUser();

    // The user shown (0: none), the name it was opened with or last heard, and its picture.
    qint64 shownUserId() const { return m_userId; }
    const QString &shownName() const { return m_name; }
    qint64 shownPhotoFileId() const { return m_photoFileId; }

    // Controls (named for the probe "user_info_*").
    InfoHeader header;
    InfoAvatar avatar;
    QPointer<bb::cascades::Container> body;
    QPointer<bb::cascades::Container> sendButton;
    QPointer<bb::cascades::TapHandler> sendTap;
    QPointer<bb::cascades::Label> nameLabel;
    QPointer<bb::cascades::Label> detailsLabel;
    QPointer<bb::cascades::Label> aboutLabel;

signals:
    // The private chat with the shown user is known: the conversation opens it.
    void openChatRequested(qint64 chatId, const QString &title);

public slots:
    void onSenderAvatarTapped(qint64 userId, QString name, QString avatarPath, qint64 photoFileId = 0);
    void onUserInfoSendTapped(bb::cascades::TapEvent *event = nullptr);
    void onCloseUserInfo(bb::cascades::TapEvent *event = nullptr);

    void handleUser(const QVariantMap &event);
    void handleUserInfo(const QVariantMap &event);
    void handleOpenUserChat(const QVariantMap &event);
    void handleOpenUserChatError(const QVariantMap &event);

private:
    void build(const Look &look, const QString &appDir);
    void registerEventHandlers();

    PartContext &m_context;
    qint64 m_userId = 0;
    QString m_name;
    QString m_avatarPath;
    qint64 m_photoFileId = 0;
    QPointer<bb::cascades::Container> m_screen;
    QPointer<bb::cascades::ScrollView> m_scroll;
};
