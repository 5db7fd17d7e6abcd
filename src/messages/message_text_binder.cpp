/*
 * Writes a row's derived view into its labels and status pictures. bindTexts fills the inline text
 * and time, and the block text, which switches between rich text with link anchors and plain text.
 * It also fills the block time. bindStatus places the send icon next to the time of the text,
 * voice or file row. Both read the same MessageBindContext and set values through the msgui
 * helpers, which skip null controls and unchanged values.
 */
#include "messages/message_text_binder.h"

#include "ui_kit/format_text.h"
#include "ui_kit/message_row_values.h"
#include "messages/message_palette.h"
#include "messages/message_ui_helpers.h"

using namespace bb::cascades;
using namespace msgui;

void MessageTextBinder::bindTexts(const MessageItemControls &c, const MessageBindContext &b) const {
    const MessageRowView &v = b.v;
    // The text colour depends on dark mode, on whether bubbles are enabled and on direction.
    const unsigned textColour = msgcolour::messageText(b.dark, m_bubblesEnabled, v.outgoing);
    const unsigned timeColour = msgcolour::timeLabel.pick(b.dark);

    set_label(c.textInline, v.text);
    set_text_colour(c.textInline, textColour);
    if (c.timeInline) {
        set_label(c.timeInline, b.timeText);
        set_row_message_id(c.timeInline, v.id);
        set_text_colour(c.timeInline, timeColour);
    }

    // Links become anchors in rich text with everything else escaped; without links the
    // text stays plain, so markup in it is shown as typed.
    QString linked;
    const bool hasLinks = linkify_plain_text(v.text, linked, link_colour(b.dark));
    // The link flag is recorded on the bubble even when the row has no block label.
    set_row_has_links(c.bubble, hasLinks);
    if (c.text) {
        const TextFormat::Type format = hasLinks ? TextFormat::Html : TextFormat::Plain;
        // The format is switched before the text is set, so the anchors are parsed as rich text
        // and a plain text is not.
        if (c.text->textFormat() != format) c.text->setTextFormat(format);
        set_label(c.text, hasLinks ? linked : v.text);
        // The label is hidden when the text is empty, for example a photo whose placeholder
        // caption was cleared.
        c.text->setVisible(!v.text.isEmpty());
        set_text_colour(c.text, textColour);
    }

    set_row_message_id(c.timeRow, v.id);
    if (c.time) {
        // Voice and file rows carry their time elsewhere, so this label is hidden and emptied for
        // them.
        const bool ownTime = !v.voice && !v.file;
        c.time->setVisible(ownTime);
        set_label(c.time, ownTime ? b.timeText : QString());
        set_text_colour(c.time, timeColour);
    }
}

namespace {

// Shows a status picture (setting its source only when the path changed) or hides it.
void place_status(ImageView *image, Container *gap, const QString &path, bool shown) {
    if (image) {
        if (shown) {
            // The path is cached in "status_path" so the image source is reset only when the icon
            // changes. Visibility is still applied on every call.
            if (image->property("status_path").toString() != path) {
                image->setProperty("status_path", path);
                image->setImageSource(local_file_url(path));
            }
        }
        image->setVisible(shown);
    }
    set_shown(gap, shown);
}

}  // namespace

void MessageTextBinder::bindStatus(const MessageItemControls &c, const MessageBindContext &b) const {
    const MessageRowView &v = b.v;
    const QString icon = message_status_icon(b.row, b.list);
    // osicon_path is called only for a non-empty icon name, so an incoming row keeps an empty path
    // and shows no icon.
    const QString path = icon.isEmpty() ? QString() : osicon_path(icon);
    const bool any = v.outgoing && !path.isEmpty();
    // The text-row icon appears on both the inline and the block status. Voice and file rows each
    // use only their own.
    const bool textRow = any && !v.voice && !v.file;
    place_status(c.statusInline, c.statusInlineGap, path, textRow);
    place_status(c.status, c.statusGap, path, textRow);
    place_status(c.statusVoice, c.statusVoiceGap, path, any && v.voice);
    place_status(c.statusFile, c.statusFileGap, path, any && v.file);
    set_row_message_id(c.statusInline, v.id);
}
