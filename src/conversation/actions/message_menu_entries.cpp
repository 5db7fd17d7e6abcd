/*
 * Builds the message menu's entry list in one fixed order: reply, reactions, forward, pin, save
 * as, delete, edit, copy, select. The properties variant gates entries on the backend's flags
 * together with the row's state; the heuristic variant, used when no properties can be had, always
 * offers reply, forward, delete and select and gates the rest on the row alone. menu_row_values
 * reads the loaded row into the small struct both variants use.
 */
#include "conversation/actions/message_menu_entries.h"

#include "ui_kit/media_caption.h"

namespace {

// Each entry pairs the shown text with the action key that MessageMenu::runAction compares
// against.
const MenuEntry kReply{QStringLiteral("Reply"), QStringLiteral("reply")};
const MenuEntry kReactions{QStringLiteral("Reactions\u2026"), QStringLiteral("reactions")};
const MenuEntry kForward{QStringLiteral("Forward"), QStringLiteral("forward")};
const MenuEntry kPin{QStringLiteral("Pin message"), QStringLiteral("pin")};
const MenuEntry kSaveAs{QStringLiteral("Save as\u2026"), QStringLiteral("save_as")};
const MenuEntry kDelete{QStringLiteral("Delete"), QStringLiteral("delete")};
const MenuEntry kEdit{QStringLiteral("Edit"), QStringLiteral("edit")};
const MenuEntry kCopy{QStringLiteral("Copy"), QStringLiteral("copy")};
const MenuEntry kSelect{QStringLiteral("Select"), QStringLiteral("select")};

// An empty trimmed sending state means sent; an unloaded row also has an empty state and so counts
// as sent.
bool isSent(const MenuRowValues &row) { return row.sendingState.isEmpty(); }
bool isText(const MenuRowValues &row) { return row.contentType == QLatin1String("messageText"); }
bool canSaveAs(const MenuRowValues &row) {
    // Needs a positive file id and a photo or file; a video with a file id gets no Save as.
    return row.mediaFileId >= 1 && (row.mediaType == QLatin1String("photo") || row.mediaType == QLatin1String("file"));
}
// Whitespace-only text does not count as text to copy.
bool hasText(const MenuRowValues &row) { return !row.text.trimmed().isEmpty(); }

}  // namespace

MenuRowValues menu_row_values(const QVariantMap &row) {
    MenuRowValues v;
    v.found = !row.isEmpty();
    // A media message without a caption has no text of the user's to copy.
    v.text = message_caption_text(rowText(row, rowkey::text), rowText(row, rowkey::mediaType),
                                  rowText(row, rowkey::mediaName));
    v.contentType = rowText(row, rowkey::contentType);
    v.sendingState = rowText(row, rowkey::sendingState).trimmed();
    v.mediaType = rowText(row, rowkey::mediaType);
    v.mediaFileId = rowInt(row, rowkey::mediaFileId);
    v.outgoing = rowBool(row, rowkey::outgoing);
    return v;
}

QList<MenuEntry> properties_menu_entries(const MessageProperties &props, const MenuRowValues &row, bool reactionsOpen) {
    QList<MenuEntry> out;
    if (propertyFlag(props, propkey::reply)) out << kReply;
    if (isSent(row) && reactionsOpen) out << kReactions;
    if (propertyFlag(props, propkey::forward)) out << kForward;
    // Offered for every sent message (also one whose row is not loaded): where the chat does
    // not let the user pin, the backend's refusal comes back as a toast. A message still being
    // sent has no final id to pin.
    if (isSent(row)) out << kPin;
    if (canSaveAs(row)) out << kSaveAs;
    if (propertiesAllowDelete(props)) out << kDelete;
    // Edit needs both the backend flag and plain text content.
    if (propertyFlag(props, propkey::edit) && isText(row)) out << kEdit;
    if (propertyFlag(props, propkey::copy) && hasText(row)) out << kCopy;
    out << kSelect;
    return out;
}

QList<MenuEntry> heuristic_menu_entries(const MenuRowValues &row, bool reactionsOpen) {
    QList<MenuEntry> out;
    out << kReply;
    if (isSent(row) && reactionsOpen) out << kReactions;
    out << kForward;
    // Unlike the properties menu, pin here also needs a loaded row.
    if (row.found && isSent(row)) out << kPin;
    if (canSaveAs(row)) out << kSaveAs;
    out << kDelete;
    // Edit is inferred from the row: outgoing, already sent and a text message.
    if (row.outgoing && isSent(row) && isText(row)) out << kEdit;
    if (hasText(row)) out << kCopy;
    out << kSelect;
    return out;
}
