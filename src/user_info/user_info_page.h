#pragma once
// The user information screen as a part of the controller: a sender's avatar in the message
// list opens it for that user; it shows the name, user name, status, phone and about text
// from the caches and asks the backend for the user's details ("user_info"); its send button
// opens the private chat with the user ("open_user_chat").
#include "ui_kit/info_screen_parts.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"
#include "ui_kit/value_maps.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class FileTransfers;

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
    class Host {
    public:
        virtual SendResult sendLine(const QString &line) = 0;
        virtual void showToast(const QString &text) = 0;
        virtual void appendLog(const QString &text) = 0;
        virtual void showScreen(bb::cascades::Container *screen) = 0;
        virtual void showChatPage() = 0;
        virtual void openChatById(qint64 chatId, const QString &title) = 0;
        virtual QString uiCacheDir() const = 0;

    protected:
        ~Host() = default;
    };
    // context: the information tables and the files the screen reads.
    UserInfoPage(Host &host, PartContext &context, Look &look, const QString &appDir);
    ~UserInfoPage() override;

    void registerEventHandlers(PartContext &host);
    bb::cascades::Container *screen() const;
    void applyLook(const Look &look) override;

    void updateUserInfoFromCaches();
    // Back to the chat list, or the login lost: the shown user is forgotten (hidden screen).
    void forgetUser();

    qint64 userInfoUserId = 0;
    QString userInfoName;
    QString userInfoAvatarPath;
    qint64 userInfoPhotoFileId = 0;

    // Controls (named for the probe "user_info_*").
    InfoHeader header;
    InfoAvatar avatar;
    QPointer<bb::cascades::Container> body;
    QPointer<bb::cascades::Container> sendButton;
    QPointer<bb::cascades::TapHandler> sendTap;
    QPointer<bb::cascades::Label> nameLabel;
    QPointer<bb::cascades::Label> detailsLabel;
    QPointer<bb::cascades::Label> aboutLabel;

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

    Host &m_host;
    PartContext &m_context;
    QPointer<bb::cascades::Container> m_screen;
    QPointer<bb::cascades::ScrollView> m_scroll;
};
