#pragma once
// The toolkit's layout pass. Any change that can move or resize a control asks for
// a pass; one pass runs on the event loop for all windows, then layout frame
// reports go out (outside the pass). A report handler that changes sizes only
// schedules the next pass.

#include <QtGlobal>

class QWidget;

namespace bb::cascades {

class Window;
class LayoutUpdateHandler;

namespace layout {

// Current measurement generation; a bump expires every cached size in every window, for
// changes that reach all of them (a window's size, a new scene, the theme).
quint64 generation();
void invalidate();  // bump the generation and schedule a pass
// Expires the sizes of the nearest control at or above `w` and of those around it (see
// Control::expireLayout) and schedules a pass; without a control, nothing was measured.
void invalidateAround(QWidget* w);
void schedule();  // schedule a pass without expiring measurements
void flush();     // run a pending pass now (and its reports)
bool inPass();
void addWindow(Window* w);
void removeWindow(Window* w);
void addFrameWatcher(LayoutUpdateHandler* h);
void removeFrameWatcher(LayoutUpdateHandler* h);

}  // namespace layout
}  // namespace bb::cascades
