#pragma once
// The emoji grid's cells: one centred label per emoji, light on the dark theme and dark on the
// light one (the list's "ui_dark_theme" property).
#include <bb/cascades/listview.h>

class EmojiItemProvider : public bb::cascades::ListItemProvider {
    Q_OBJECT
public:
    EmojiItemProvider(float uiScale, QObject *parent = nullptr);

    bb::cascades::VisualNode *createItem(bb::cascades::ListView *list, const QString &type) override;
    void updateItem(bb::cascades::ListView *list, bb::cascades::VisualNode *item, const QString &type,
                    const QVariantList &indexPath, const QVariant &data) override;

private:
    float m_uiScale;
};
