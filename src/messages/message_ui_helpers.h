#pragma once
// Small helpers shared by the message row's tree, binding and sizing files: each sets a
// property only when it changes, so binding a row again touches nothing that stayed. The
// layout and file helpers every screen uses are the floor's (ui_kit/layout_helpers.h,
// ui_kit/image_utils.h).
#include <QString>
#include <QUrl>

#include "ui_kit/image_utils.h"
#include "ui_kit/layout_helpers.h"

#include <bb/cascades/activityindicator.h>
#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

namespace msgui {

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
// min 0, max w, preferred reset.
void limit_width(bb::cascades::Control *c, float w);

}  // namespace msgui
