#pragma once
// The root page's one top-to-bottom stack: the parts' screens, of which exactly one is
// visible at a time, each taking all the room, and the hidden debug log under them.
#include <QList>

class QObject;

namespace bb::cascades {
class Container;
class Control;
class Page;
}  // namespace bb::cascades

class ScreenStack {
public:
    ScreenStack();

    // Places a part's screen, hidden, and returns it.
    bb::cascades::Container *add(bb::cascades::Container *screen);
    // A control under the screens (the debug log's view), shown or hidden by its owner.
    void addBelow(bb::cascades::Control *control);

    // Shows exactly one screen and hides every other one.
    void showOnly(bb::cascades::Container *screen);
    // The screen shown now (null when none).
    bb::cascades::Container *visible() const;
    // In the order they were added.
    const QList<bb::cascades::Container *> &screens() const { return m_screens; }

    // The page that shows the stack; pageOwner null: the scene's owner takes it.
    bb::cascades::Page *makePage(QObject *pageOwner);

private:
    bb::cascades::Container *m_root = nullptr;
    QList<bb::cascades::Container *> m_screens;
};
