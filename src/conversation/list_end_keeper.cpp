#include "conversation/list_end_keeper.h"

#include <bb/cascades/gestures.h>

#include <cmath>

using namespace bb::cascades;

ListEndKeeper::ListEndKeeper(ListView *list, ListScrollStateHandler *scroll) : QObject(list), m_list(list) {
    if (scroll) {
        m_atEnd = scroll->isAtEnd();
        connect(scroll, &ListScrollStateHandler::atEndChanged, this, &ListEndKeeper::onAtEndChanged);
    }
    if (list) {
        auto *frames = new LayoutUpdateHandler(this, list);
        connect(frames, &LayoutUpdateHandler::layoutFrameChanged, this, &ListEndKeeper::onListFrameChanged);
    }
}

// A change the list reports once it has another height comes from the resize, not from the
// user: it waits for the frame below.
void ListEndKeeper::onAtEndChanged(bool atEnd) {
    if (!m_list) return;
    if (m_height >= 0 && std::abs(m_list->height() - m_height) >= 0.5) return;
    m_atEnd = atEnd;
}

void ListEndKeeper::onListFrameChanged(const QRectF &frame) {
    if (!m_list || !(frame.height() > 0)) return;
    const bool resized = m_height >= 0 && std::abs(frame.height() - m_height) >= 0.5;
    m_height = frame.height();
    if (!resized) {
        m_atEnd = m_list->isAtEnd();
        return;
    }
    if (m_atEnd && !m_list->isAtEnd()) m_list->scrollToPosition(ScrollPosition::End, ScrollAnimation::None);
}
