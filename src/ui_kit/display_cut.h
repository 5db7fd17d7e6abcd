#pragma once
// Where a text shown to the user (a Hub line, a preview, a title, a file name, a toast) may be
// cut to a length: only between two grapheme clusters, the units a reader takes for one
// character (a letter with its marks, an emoji with its skin tone, a family or any sequence
// joined by ZWJ, a flag's two regional indicators, a Hangul syllable made of its jamo). A cut
// inside one would show a broken character, half a family or the wrong flag. The cut mark
// ("…") goes after the last whole cluster.
//
// A first cluster longer than the whole limit (a letter carrying hundreds of combining marks,
// emoji chained by ZWJ) has no boundary to stop at but the start: the text is cut to nothing,
// and the mark says that something was there.
//
// QtCore only, so that corvid-service links it without the toolkit.
#include <QString>

// U+2026, the mark a cut display text ends in.
inline constexpr char16_t kDisplayEllipsis = u'\u2026';

// The length of the longest start of `text` that ends between two clusters and holds at most
// `maxUnits` UTF-16 units (QString::size); text.size() when the whole text fits.
int display_cut_position(const QString &text, int maxUnits);

// The start of `text` cut as above, without a mark.
QString display_prefix(const QString &text, int maxUnits);

// The longest start of `text` that ends between two clusters and whose UTF-8 form holds at most
// `maxBytes` bytes (a file name's limit).
QString display_prefix_utf8(const QString &text, int maxBytes);

// `text` itself when it holds at most `maxUnits` units, else its start cut as above followed by
// `mark` (which the limit does not count).
QString elide_for_display(const QString &text, int maxUnits, const QString &mark = QString(QChar(kDisplayEllipsis)));
