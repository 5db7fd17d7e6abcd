#pragma once
// What the chat and user information screens share: their sizes by the interface scale, their
// colours by theme, the header bar with its back button and title, the round avatar with its
// placeholder letter, and plain-text labels (every text on these screens comes from outside).
#include <QPointer>
#include <QString>

class Look;

namespace bb::cascades {
class Container;
class ImageView;
class Label;
class TapHandler;
}  // namespace bb::cascades

struct InfoScreenMetrics {
    float s = 1, f = 1;
    float H = 112;   // header height
    float A = 280;   // avatar side
    float R = 78;    // action row height
    float P = 14;    // row side padding
    float N = 34;    // notification icon side
    float TB = 66;   // tab bar height
    float U = 4;     // tab underline height
    float B2 = 144;  // send button side
};
InfoScreenMetrics info_screen_metrics(float uiScale);

struct InfoPalette {
    unsigned bar, page, text, secondary, card, accent, divider, muted, join, danger;
};
InfoPalette info_palette(bool dark);

// A plain-text label; multiLine for descriptions and details.
bb::cascades::Label *info_label(bb::cascades::Container *parent, const QString &text, float fontPercent,
                                bool bold = false, bool multiLine = false);

struct InfoHeader {
    QPointer<bb::cascades::Container> bar;
    QPointer<bb::cascades::TapHandler> backTap;
    QPointer<bb::cascades::Label> title;
};
InfoHeader make_info_header(const Look &look, const QString &namePrefix, const QString &title);

struct InfoAvatar {
    QPointer<bb::cascades::Container> box;
    QPointer<bb::cascades::ImageView> image;
    QPointer<bb::cascades::Label> letter;
};
InfoAvatar make_info_avatar(bb::cascades::Container *parent, float side, const QString &namePrefix);
// Shows a picture file, or the placeholder: a rounded background in the colour of (id, name)
// painted into cacheDir, and the letter.
void show_info_avatar(const InfoAvatar &avatar, const QString &path, qint64 id, const QString &name,
                      const QString &letter, const QString &cacheDir);
