#pragma once
// The plain provider of the shared lists until the media grid and the file and link rows have
// their own: one label per row with the row's name, text or link, or its media type and id.
#include <bb/cascades/listview.h>

class SharedRowLabelProvider : public bb::cascades::ListItemProvider {
    Q_OBJECT
public:
    explicit SharedRowLabelProvider(QObject *parent = nullptr) : bb::cascades::ListItemProvider(parent) {}

    bb::cascades::VisualNode *createItem(bb::cascades::ListView *list, const QString &type) override;
    void updateItem(bb::cascades::ListView *list, bb::cascades::VisualNode *item, const QString &type,
                    const QVariantList &indexPath, const QVariant &data) override;
};

// The text such a row shows.
QString shared_row_label(const QVariantMap &row);
