#include "chat_info/shared_grid_downloads.h"

#include "chat_info/shared_media_grid_provider.h"
#include "ui_kit/file_transfers.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

using namespace bb::cascades;

SharedGridDownloads::SharedGridDownloads(FileTransfers &files, ListView *list, SharedMediaGridItemProvider *grid,
                                         QObject *parent)
    : QObject(parent), m_files(files), m_list(list), m_grid(grid) {
    if (grid) connect(grid, &SharedMediaGridItemProvider::downloadRequested, this, &SharedGridDownloads::want);
    if (list) connect(list, &ListView::scrolled, this, &SharedGridDownloads::follow);
}

// A file another screen queued stays that screen's: the grid never drops it.
void SharedGridDownloads::want(qint64 fileId) {
    const bool queuedBefore = m_files.isMediaQueued(fileId);
    m_files.wantMedia(fileId);
    if (!queuedBefore && m_files.isMediaQueued(fileId)) m_queued.insert(fileId);
}

void SharedGridDownloads::follow() {
    if (!m_list || !m_list->dataModel()) return;
    DataModel *model = m_list->dataModel();
    QList<qint64> shown;
    for (int row : m_list->shownRows()) {
        const qint64 id = shared_grid_picture_id(model->data(QVariantList{row}).toMap());
        if (id >= 1) shown.append(id);
    }
    const QSet<qint64> onScreen(shown.begin(), shown.end());
    for (auto it = m_queued.begin(); it != m_queued.end();) {
        const qint64 id = *it;
        if (onScreen.contains(id)) {
            ++it;
            continue;
        }
        // Dropped before its turn: the cell asks again when it is shown again. A file already
        // asked for is left to arrive.
        if (m_files.dropWaitingMedia(id) && m_grid) m_grid->forgetRequest(id);
        it = m_queued.erase(it);
    }
    m_files.preferMedia(shown);
}
