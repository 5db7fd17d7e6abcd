#pragma once
// Whether the open chat lets the user write, which shows the composer row (or, in a comment
// thread, the "Join to comment" bar instead).
#include <QString>
#include <QVariantMap>

// A reported "can_send" of the open chat's information decides, either way. Without one,
// channels hide the composer and every other type shows it. Membership is not guessed from
// the chat list: the list holds only the newest chats, so an older group the user belongs to
// would lose its composer until its information arrived.
bool composer_visible_for_chat(bool chatOpen, const QString &chatType, const QVariantMap &chatInfo);
