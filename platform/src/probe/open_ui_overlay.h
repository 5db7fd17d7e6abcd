#pragma once
// Offscreen, system dialogs have no window of their own; a screenshot draws the open ones
// (title, body, items, check box, buttons) over the application's picture so that people
// looking at it see what a user would.
#include <QPixmap>

namespace corvid::probe {

void paintOpenUis(QPixmap& picture);

}  // namespace corvid::probe
