#pragma once
// The backing of the jump-to-newest button: an opaque disc with a contrasting rim, so that the
// arrow stays readable over whatever message lies under the button (a pale picture, a bubble's
// time) and the button reads as a button on an empty list as well.
#include <QString>

struct JumpButtonBackingColours {
    unsigned fill;
    unsigned rim;
};

JumpButtonBackingColours jump_button_backing_colours(bool dark);

// Path of the disc's PNG (side x side pixels) in the "ui-cache" folder, painted when no file of
// that name exists; empty when the side is outside 1..2048 or the file cannot be written.
QString jump_button_backing_png(int side, bool dark);
QString jump_button_backing_png_in(const QString &cacheDir, int side, bool dark);
