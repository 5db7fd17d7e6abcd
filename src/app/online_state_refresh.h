#pragma once
// The network access manager goes by Qt's online state (its bearer management), which Qt asks
// for again every 10 s in a thread of its own, and each answer wakes the interface, idle or not.
// Where the kernel's link notices can be had, the state is asked again when a link or an
// address changes, and Qt's own poll becomes a ten-minute safety net. Made before the first
// network access manager: Qt reads the poll's pace once, when its poll first starts.
#include <QObject>

class OnlineStateRefresh : public QObject {
    Q_OBJECT
public:
    explicit OnlineStateRefresh(QObject *parent = nullptr);

    // False without the link notices: Qt's own poll keeps its pace.
    bool followsLinkNotices() const { return m_followsLinkNotices; }

private:
    bool m_followsLinkNotices = false;
};
