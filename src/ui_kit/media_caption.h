#pragma once
// A media message's text is either its caption or a word standing in for the media
// ("[photo]", "Voice", the file's name, ...) that the backend writes where there is no caption.
// The row draws no such word, and nothing copies it as if the user had written it.
#include <QString>

// Whether a message text only names its media.
bool message_text_is_media_placeholder(const QString &text, const QString &mediaType, const QString &mediaName);

// The text the user wrote for a message: the text itself, or empty when it only names the
// message's media.
QString message_caption_text(const QString &text, const QString &mediaType, const QString &mediaName);
