// Members of DuVezudOzoda for the chat list: its rows and their order, the chat events that
// change them, the row provider and the avatars. Included inside the class declaration;
// the bodies are in controller_chatlist.cpp and controller_avatars.cpp.
public:
// The rows of chatsModel, kept in order (null until the chat list screen is built).
ChatListModel *chatList = nullptr;
ChatItemProvider *chatItemProvider = nullptr;
bb::cascades::ListScrollStateHandler *chatListScrollHandler = nullptr;

static bool chatRowPrecedes(const QVariantMap &a, const QVariantMap &b);
static qint64 chatRowOrder(const QVariantMap &row);
static qint64 chatRowLastDate(const QVariantMap &row);
static qint64 chatRowId(const QVariantMap &row);
int findChatIndexById(qint64 chatId) const;
void upsertChatRow(const QVariantMap &row);
void removeChatById(qint64 chatId);
void sortChatsModelByOrder();
bool isAvatarFileIdUsed(qint64 fileId) const;
void onChatsAtBeginningChanged(bool atBeginning);
void onLoadChats();

// Avatars: the rounded copy of a downloaded picture, and the rows that show it.
QString ensureRoundedAvatarPng(qint64 fileId, const QString &sourcePath);
void setAvatarPathForFile(qint64 fileId, const QString &path);

private:
void registerChatListEventHandlers();
void handleChatsBegin(const QVariantMap &event);
void handleChat(const QVariantMap &event);
void handleChatsEnd(const QVariantMap &event);
void handleChatTitle(const QVariantMap &event);
void handleChatReadOutbox(const QVariantMap &event);
void handleChatNotify(const QVariantMap &event);
void handleChatInfo(const QVariantMap &event);
void handleChatInfoError(const QVariantMap &event);
void handleChatOnlineCount(const QVariantMap &event);
void handleChatMuteToggled(const QVariantMap &event);
void handleHistoryCleared(const QVariantMap &event);
void handleChatGone(const QVariantMap &event, const QString &toast);
void handleChatJoined(const QVariantMap &event);
void handleActionError(const QVariantMap &event);
void leaveChatForChatList();
