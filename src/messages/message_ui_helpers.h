#pragma once
// Small helpers shared by the message row's tree, binding and sizing files.
#include <QString>
#include <QUrl>

#include <bb/cascades/activityindicator.h>
#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

namespace msgui {

// A local file as an image source.
QUrl local_url(const QString &path);
// "assets/osicons/<name>" made absolute against the program's folder.
QString asset_icon_path(const QString &name);
// Whether a path names an existing regular file.
bool file_present(const QString &path);

// Sets (creating when missing) the stack-layout space quota of a control.
void set_quota(bb::cascades::Control *c, float quota);
// Fresh stack-layout properties with this quota.
void set_fresh_quota(bb::cascades::Control *c, float quota);
float quota_of(const bb::cascades::Control *c);

void set_colour(bb::cascades::Container *c, unsigned argb);
void set_text_colour(bb::cascades::Label *label, unsigned argb);
void set_shown(bb::cascades::VisualNode *node, bool shown);
void set_label(bb::cascades::Label *label, const QString &text);
// Shows and runs a spinner, or hides and stops it.
void set_spinner(bb::cascades::ActivityIndicator *spinner, bool running);
// An icon from "assets/osicons/" at an opacity; the source is set only when it changes.
void set_icon(bb::cascades::ImageView *icon, const QString &name, float opacity);

// min 0, max w, preferred w.
void set_width(bb::cascades::Control *c, float w);
// preferred, min and max height h.
void set_height(bb::cascades::Control *c, float h);
// min 0, max w, preferred reset.
void limit_width(bb::cascades::Control *c, float w);

}  // namespace msgui
