#include "messages/message_ui_helpers.h"

#include <QDir>
#include <QFileInfo>

#include <bb/cascades/color.h>
#include <corvid/platform/paths.h>

using namespace bb::cascades;

namespace msgui {

QUrl local_url(const QString &path) { return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()); }

QString asset_icon_path(const QString &name) {
    return QDir(corvid::platform::programDir()).absoluteFilePath(QStringLiteral("assets/osicons/") + name);
}

bool file_present(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

void set_quota(Control *c, float quota) {
    if (!c) return;
    if (auto *props = qobject_cast<StackLayoutProperties *>(c->layoutProperties())) {
        if (props->spaceQuota() != quota) props->setSpaceQuota(quota);
        return;
    }
    set_fresh_quota(c, quota);
}

void set_fresh_quota(Control *c, float quota) {
    if (!c) return;
    auto *props = new StackLayoutProperties();
    props->setSpaceQuota(quota);
    c->setLayoutProperties(props);
}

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

void set_spinner(ActivityIndicator *spinner, bool running) {
    if (!spinner) return;
    spinner->setVisible(running);
    if (running != spinner->isRunning()) running ? spinner->start() : spinner->stop();
}

void set_icon(ImageView *icon, const QString &name, float opacity) {
    if (!icon) return;
    const QUrl url = local_url(asset_icon_path(name));
    if (icon->imageSource() != url) icon->setImageSource(url);
    icon->setOpacity(opacity);
}

void set_width(Control *c, float w) {
    if (!c) return;
    c->setMinWidth(0);
    c->setMaxWidth(w);
    c->setPreferredWidth(w);
}

void set_height(Control *c, float h) {
    if (!c) return;
    c->setPreferredHeight(h);
    c->setMinHeight(h);
    c->setMaxHeight(h);
}

void limit_width(Control *c, float w) {
    if (!c) return;
    c->setMinWidth(0);
    c->setMaxWidth(w);
    c->resetPreferredWidth();
}

}  // namespace msgui
