#pragma once
// Where a text may break its lines, as the text layout sees it (Unicode line breaking): the
// text area uses it to keep the layout of a long unbroken run from growing with its square.
#include <QString>

namespace bb::cascades {

// The longest stretch of the text, in UTF-16 units, between two places where a line may break
// (the start and the end of the text count as such places).
int longest_unbreakable_run(const QString& text);

}  // namespace bb::cascades
