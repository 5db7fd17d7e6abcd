#pragma once
// What the shared photo and video grids and the document and link lists of the chat
// information page show for a row, and their sizes at an interface scale.
#include <QString>
#include <QStringList>

// Sizes of a grid cell at interface scale `scale` (clamped to 0.35..1.15 first).
struct SharedGridMetrics {
    float playSide;        // the play mark's side
    float durMargin;       // the duration box's left and bottom margin
    float durFontPercent;  // the duration text's percentage font size
    float spacing;         // between cells, both directions
};
SharedGridMetrics shared_grid_metrics(float scale);

// Sizes of the document and link rows at interface scale `scale`.
struct SharedListMetrics {
    float fileRowHeight;
    float fileIconSide;
    float fileGap;
    float sidePadding;      // left and right padding of a row and of a link bubble
    float verticalPadding;  // top and bottom padding of a document row and a link row
    float bubblePadding;    // top and bottom padding inside a link bubble
    float timeTopMargin;
    float titleFontPercent, subFontPercent, linkFontPercent, timeFontPercent;
    int bubbleRadius;
};
SharedListMetrics shared_list_metrics(float scale);

// The icon kind of a document name's lower-cased suffix: "pdf", "doc", "xls", "ppt", "zip",
// "music", "picture", "video", "web", "apk", "txt", else "generic".
QString shared_file_kind(const QString &name);
// Every kind shared_file_kind gives, "generic" last; each has its picture in the package.
QStringList shared_file_kinds();
// "assets/filetypes/ca_doctype_<kind>.png" under the program's folder.
QString shared_file_icon_path(const QString &kind);
// The file-name part of a document name without control or direction characters, "File"
// when nothing is left.
QString shared_file_title(const QString &name);
// "<size> • <date>", either alone when the other is empty, or empty.
QString shared_file_sub_text(const QString &sizeText, const QString &dateText);
// The second line of a document row from its size in bytes and date in seconds.
QString shared_file_sub_line(qint64 size, qint64 date);

// The text of a link bubble: the message text with the url on a new line when the text does
// not show it already; the url alone without text; "Link" without either.
QString shared_link_display_text(const QString &text, const QString &url);

namespace bb::cascades {
class ArrayDataModel;
}
// Writes an arrived file's path into the shared rows that show it: "media_path" where
// "media_file_id" is the id, "media_thumb_path" where "media_thumb_file_id" is. Rows that hold
// the path already are left alone, so they raise no model change. Returns the rows changed.
int set_shared_media_path(bb::cascades::ArrayDataModel *model, qint64 fileId, const QString &path);
