#pragma once
// The chat list's preview in the lines its label has. The label wraps the text (at word
// boundaries, anywhere inside a word longer than a line) and shows only its first lines; cut
// there, the last line would end bare and read as the whole message. So a text that needs more
// lines is cut here instead: its last shown line ends in "…" after the last whole character (a
// grapheme: an emoji sequence or a letter with its marks) that fits together with it.
#include <QFont>
#include <QString>

// The ellipsis a cut preview ends in.
inline constexpr char16_t kPreviewEllipsis = u'\u2026';

// `text` as a label of that font and width shows it in at most `maxLines` lines: the text
// itself when it fits, else its first lines with the last one cut and ended in "…". A mark the
// text already ended in ("..." or "…", a text cut before it came) is never doubled: the cut
// drops the blanks and full stops it would leave before the ellipsis.
QString fit_preview_lines(const QString &text, const QFont &font, qreal width, int maxLines);
