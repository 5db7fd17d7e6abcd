#pragma once
// The rows of the shared documents list (type icon, name, size and date) and of the shared
// links list (a chat-style bubble on the sender's side with the links tappable).
#include <bb/cascades/listview.h>

#include <QRectF>

class SharedFileItemProvider : public bb::cascades::ListItemProvider {
    Q_OBJECT
public:
    explicit SharedFileItemProvider(float scale, QObject *parent = nullptr)
        : bb::cascades::ListItemProvider(parent), scale(scale) {}

    bb::cascades::VisualNode *createItem(bb::cascades::ListView *list, const QString &type) override;
    void updateItem(bb::cascades::ListView *list, bb::cascades::VisualNode *item, const QString &type,
                    const QVariantList &indexPath, const QVariant &data) override;

private:
    float scale;
};

class SharedLinkItemProvider : public bb::cascades::ListItemProvider {
    Q_OBJECT
public:
    explicit SharedLinkItemProvider(float scale, QObject *parent = nullptr)
        : bb::cascades::ListItemProvider(parent), scale(scale) {}

    bb::cascades::VisualNode *createItem(bb::cascades::ListView *list, const QString &type) override;
    void updateItem(bb::cascades::ListView *list, bb::cascades::VisualNode *item, const QString &type,
                    const QVariantList &indexPath, const QVariant &data) override;

signals:
    void webLinkActivated(QString url);

private slots:
    void onLinkActivated(QString url);
    void onLinkBubbleLayoutFrameChanged(QRectF layoutFrame);

private:
    float scale;
};
