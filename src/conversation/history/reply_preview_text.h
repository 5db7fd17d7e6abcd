#pragma once
// The short text that stands for a replied message in a reply box and in the composer's
// reply bar.
#include <QString>
#include <QVariantMap>

// The preview of a loaded message row: its trimmed text (each carriage return made a line
// feed), or a placeholder for its media ("[Photo]", "[Video]", "[Voice message]",
// "[File] name"), or "…". Never empty.
QString replyPreviewTextFromMessageRow(const QVariantMap &row);

// A preview text the backend sent: carriage returns made line feeds, then trimmed.
QString normalizedReplyPreviewText(const QString &text);
