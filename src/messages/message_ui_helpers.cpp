/*
 * Small setters for Cascades controls. Each one accepts a null control and skips the call when the
 * value is already set. They also include a space-quota lookup and two width rules.
 */
#include "messages/message_ui_helpers.h"

#include <bb/cascades/color.h>

using namespace bb::cascades;

namespace msgui {

// Returns -1 when the control is null or its layout properties are not stack layout properties.
float quota_of(const Control *c) {
    auto *props = c ? qobject_cast<StackLayoutProperties *>(c->layoutProperties()) : nullptr;
    return props ? props->spaceQuota() : -1;
}

void set_colour(Container *c, unsigned argb) {
    // An image background reads as a null colour, so it is always replaced.
    const Color colour = Color::fromARGB(argb);
    if (c && c->background() != colour) c->setBackground(colour);
}

void set_text_colour(Label *label, unsigned argb) {
    if (label && label->textStyle()->color() != Color::fromARGB(argb))
        label->textStyle()->setColor(Color::fromARGB(argb));
}

void set_shown(VisualNode *node, bool shown) {
    if (node && node->isVisible() != shown) node->setVisible(shown);
}

void set_label(Label *label, const QString &text) {
    if (label && label->text() != text) label->setText(text);
}

// Visibility is set on every call, but start and stop run only when the running state changes.
void set_spinner(ActivityIndicator *spinner, bool running) {
    if (!spinner) return;
    spinner->setVisible(running);
    if (running != spinner->isRunning()) running ? spinner->start() : spinner->stop();
}

void set_icon(ImageView *icon, const QString &name, float opacity) {
    if (!icon) return;
    const QUrl url = local_file_url(osicon_path(name));
    if (icon->imageSource() != url) icon->setImageSource(url);
    // Opacity is applied on every call, even when the image source is unchanged.
    icon->setOpacity(opacity);
}

// Fixes the width at w: the maximum and preferred widths are both w, and the minimum is 0.
void set_width(Control *c, float w) {
    if (!c) return;
    c->setMinWidth(0);
    c->setMaxWidth(w);
    c->setPreferredWidth(w);
}

// Only caps the width at w; with the preferred width reset, the layout picks a width up to w.
void limit_width(Control *c, float w) {
    if (!c) return;
    c->setMinWidth(0);
    c->setMaxWidth(w);
    c->resetPreferredWidth();
}

}  // namespace msgui
