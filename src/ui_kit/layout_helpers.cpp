/*
 * Small setters that give controls layout properties or fixed heights. set_quota and set_position
 * allocate a fresh properties object on every call, while update_quota reuses the stack properties
 * a control already has.
 */
#include "ui_kit/layout_helpers.h"

using namespace bb::cascades;

void set_quota(Control *control, float quota) {
    if (!control) return;
    auto *props = new StackLayoutProperties();
    props->setSpaceQuota(quota);
    control->setLayoutProperties(props);
}

void update_quota(Control *control, float quota) {
    if (!control) return;
    if (auto *props = qobject_cast<StackLayoutProperties *>(control->layoutProperties())) {
        // Writes only a changed quota, so rebinding an unchanged row sets nothing.
        if (props->spaceQuota() != quota) props->setSpaceQuota(quota);
        return;
    }
    // With other or no properties, the control gets new stack properties.
    set_quota(control, quota);
}

void set_position(Control *control, float x, float y) {
    // Unlike the other helpers, this one has no early return, so control must not be null.
    auto *props = new AbsoluteLayoutProperties();
    props->setPositionX(x);
    props->setPositionY(y);
    control->setLayoutProperties(props);
}

void set_fixed_height(Control *control, float h) {
    if (!control) return;
    control->setPreferredHeight(h);
    control->setMinHeight(h);
    control->setMaxHeight(h);
}

StackLayout *stack_layout(LayoutOrientation::Type orientation) {
    auto *layout = new StackLayout();
    layout->setOrientation(orientation);
    return layout;
}
