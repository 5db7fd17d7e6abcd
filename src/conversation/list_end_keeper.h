#pragma once
// Keeps the message list at its end while the room around it changes: when the reply or edit
// bar opens, the composer grows with a draft of several lines or the recording bar appears,
// the list loses height from below, and a list that showed its newest message would then hide
// it under the bar. A list that was at its end before its height changed is scrolled back to
// its end once laid out in the new height; a list the user had scrolled away stays where it is.
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <bb/cascades/listview.h>

class ListEndKeeper : public QObject {
    Q_OBJECT
public:
    // Parented to the list; follows its at-end state through `scroll`.
    ListEndKeeper(bb::cascades::ListView *list, bb::cascades::ListScrollStateHandler *scroll);

    bool keptAtEnd() const { return m_atEnd; }

private slots:
    void onAtEndChanged(bool atEnd);
    void onListFrameChanged(const QRectF &frame);

private:
    QPointer<bb::cascades::ListView> m_list;
    qreal m_height = -1;  // the list's height when its frame was last reported
    bool m_atEnd = true;  // at its end as last seen at that height
};
