#pragma once
// What one MessageRow means for drawing, derived once per bind: its kind (text, photo, video,
// video message, voice, file), whether it sits on one inline line, whether it stands without a
// bubble, its status icon, its reaction chips. Pure functions of the row and of the message
// list's properties, so they are checked without any control.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "ui_kit/media_caption.h"
#include "ui_kit/message_list_values.h"

struct MessageRowView {
    qint64 id = 0;
    QString text;  // after the placeholder texts of media are cleared
    bool outgoing = false;
    bool indent = false;
    bool showSender = false;
    bool forwarded = false;
    qint64 replyToId = 0;
    QString mediaType;
    qint64 mediaFileId = 0;
    bool hasMedia = false;
    bool photo = false;
    bool video = false;  // also a video message
    bool videoNote = false;
    bool voice = false;
    bool file = false;
    bool mediaBox = false;  // photo or video
    bool inlineRow = false;
    bool bubbleOff = false;
};
MessageRowView derive_message_row(const QVariantMap &row);

// Whether a text is short enough for the one-line row: no line break and at most 42 UTF-16
// code units (an emoji outside the basic plane counts two). The sizer keeps such a row on one
// line only when its labels also fit there by width (message_inline_fit.h).
bool message_text_is_inline(const QString &text);
// Whether the text holds a link the row draws (and opens on tap).
bool message_text_has_links(const QString &text);

// File name (under "assets/osicons/") of the status icon of an outgoing row; empty for an
// incoming row.
QString message_status_icon(const QVariantMap &row, const MessageListState &list);

struct MessageReactionEntry {
    QString emoji;
    int count = 0;
    bool chosen = false;
};
// Larger count first, then the chosen one, then the smaller emoji by UTF-16 code units.
bool message_reaction_less(const MessageReactionEntry &a, const MessageReactionEntry &b);
// The valid entries of a row's "reactions" value, sorted; anything that is not a list of
// maps with an emoji and a count of at least 1 is left out.
QList<MessageReactionEntry> message_reaction_entries(const QVariant &reactions);

struct MessageReactionChip {
    QString text;
    bool chosen = false;
};
// The chips drawn for sorted entries: up to five emoji chips and a sixth "+n" chip for the rest.
constexpr int kReactionChipCount = 6;
QList<MessageReactionChip> message_reaction_chips(const QList<MessageReactionEntry> &entries);

// The comments row's text for a channel post, empty when the row does not show.
QString message_comments_text(const QVariantMap &row, const MessageListState &list);

// The first grapheme of the trimmed name in upper case, or "?" for an empty name.
QString message_sender_letter(const QString &name);
