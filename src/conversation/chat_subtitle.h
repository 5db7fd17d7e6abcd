#pragma once
// The chat header's subtitle for the open chat: the peer's status text in private and secret
// chats, member and online counts in groups, subscribers in channels. Trimmed; empty when
// there is nothing to show (the label is hidden then).
#include "ui_kit/value_maps.h"

#include <QHash>
#include <QString>

QString chat_header_subtitle(const QString &chatType, const QVariantMap &chatInfo,
                             const QHash<qint64, QString> &userStatusTexts);
