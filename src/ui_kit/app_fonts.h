#pragma once
// The application's fonts. The toolkit draws each character with the first font of the list
// that has it, and the usual text font (DejaVu Sans) has black outlines of many emoji (the
// heart, the cup, the faces), so they would never reach the colour emoji font. The text font
// chosen here has the Latin, Japanese, Chinese and Korean letters and no emoji of its own, and
// the colour emoji font comes right after it, before any other fallback.
#include <QStringList>

// The families in order: the text font, then the colour emoji font.
QStringList application_font_families();

// Makes application_font_families() the application's font (keeping its size) when the font
// database has them all; otherwise the toolkit's default stays. Runs once the application
// object exists. Returns whether the fonts were set.
bool use_application_fonts();
