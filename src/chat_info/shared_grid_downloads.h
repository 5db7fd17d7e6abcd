#pragma once
// The downloads of one shared photo or video grid. The media queue asks for one file per
// 400 ms, so a fast scroll through hundreds of cells would leave the cells finally on screen
// waiting behind every cell it passed. After every scroll and layout of the grid, the cells
// on screen are asked for first, and a picture the grid queued for a cell no longer shown
// leaves the queue before it is asked for; its cell asks again when it comes back.
#include <QObject>
#include <QPointer>
#include <QSet>

class FileTransfers;
class SharedMediaGridItemProvider;
namespace bb::cascades {
class ListView;
}

class SharedGridDownloads : public QObject {
    Q_OBJECT
public:
    // Takes the grid's download requests and follows the list's scrolling; the list and the
    // provider must outlive this object or be deleted with it.
    SharedGridDownloads(FileTransfers &files, bb::cascades::ListView *list, SharedMediaGridItemProvider *grid,
                        QObject *parent = nullptr);

    // The ids this grid put into the media queue itself and that still wait there or are on
    // their way.
    const QSet<qint64> &queued() const { return m_queued; }

public slots:
    // Puts the cells on screen first and drops the pictures of cells scrolled away.
    void follow();

private:
    void want(qint64 fileId);

    FileTransfers &m_files;
    QPointer<bb::cascades::ListView> m_list;
    QPointer<SharedMediaGridItemProvider> m_grid;
    QSet<qint64> m_queued;
};
