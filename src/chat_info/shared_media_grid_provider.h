#pragma once
// The cells of the shared photo and video grids: the picture (a video's thumbnail) on a dark
// square, a play mark and the duration for a video. A cell whose picture is not on the device
// asks for it once (until forgetRequests); the arrival re-stores the row and the cell shows it.
#include <bb/cascades/listview.h>

#include <QSet>
#include <QVariantMap>

// The file a grid row's cell shows: a video's thumbnail, else the photo itself (0 for none).
qint64 shared_grid_picture_id(const QVariantMap &row);

class SharedMediaGridItemProvider : public bb::cascades::ListItemProvider {
    Q_OBJECT
public:
    explicit SharedMediaGridItemProvider(float scale, QObject *parent = nullptr);

    bb::cascades::VisualNode *createItem(bb::cascades::ListView *list, const QString &type) override;
    void updateItem(bb::cascades::ListView *list, bb::cascades::VisualNode *item, const QString &type,
                    const QVariantList &indexPath, const QVariant &data) override;

    // The grid is shown again: cells whose picture is still missing ask for it again when
    // they are next drawn.
    void forgetRequests() { requestedThumbIds.clear(); }
    // One request was withdrawn: the cell asks again when it is next drawn without it.
    void forgetRequest(qint64 fileId) { requestedThumbIds.remove(fileId); }

signals:
    void downloadRequested(long long file_id);

private:
    float scale;
    // Asked for and not yet seen on the device.
    QSet<qint64> requestedThumbIds;
};
