#pragma once
// Draws the rows of the pinned messages list (PinnedRow: id, content_type, text): a two-line
// preview, the content type for a message without text, and a separator under every row
// but the last. The preview follows the list's width.
#include <bb/cascades/listview.h>

#include <QPointer>
#include <QRectF>

namespace bb::cascades {
class LayoutUpdateHandler;
}

class PinnedItemProvider : public bb::cascades::ListItemProvider {
    Q_OBJECT
public:
    PinnedItemProvider(bb::cascades::ListView *list, float uiScale);

    bb::cascades::VisualNode *createItem(bb::cascades::ListView *list, const QString &type) override;
    void updateItem(bb::cascades::ListView *list, bb::cascades::VisualNode *item, const QString &type,
                    const QVariantList &indexPath, const QVariant &data) override;

    const char *const widthProperty = "pin_item_w";
    float listWidth = 0;

public slots:
    void onPinnedListLayoutFrameChanged(const QRectF &frame);
    void onPinnedItemLayoutFrameChanged(const QRectF &frame);

private:
    void sizePreview(bb::cascades::VisualNode *item, float width) const;

    QPointer<bb::cascades::LayoutUpdateHandler> m_listLayout;
    float m_s = 1.0f;
};
