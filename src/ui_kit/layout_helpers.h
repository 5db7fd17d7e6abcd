#pragma once
// Layout properties the screens and list rows set again and again while they build their controls.
#include <bb/cascades/control.h>
#include <bb/cascades/layouts.h>

// Fresh stack-layout properties with this space quota (0: the control's own size; 1: the rest);
// nothing for no control.
void set_quota(bb::cascades::Control *control, float quota);
// The control's stack-layout space quota set in place when it has stack-layout properties
// (rows bound again and again allocate nothing), else fresh ones as set_quota makes them.
void update_quota(bb::cascades::Control *control, float quota);
// Fresh absolute-layout properties placing the control at (x, y).
void set_position(bb::cascades::Control *control, float x, float y);
// Preferred, minimum and maximum height h: the control is exactly h tall.
void set_fixed_height(bb::cascades::Control *control, float h);
// A new stack layout running in this direction.
bb::cascades::StackLayout *stack_layout(bb::cascades::LayoutOrientation::Type orientation);
