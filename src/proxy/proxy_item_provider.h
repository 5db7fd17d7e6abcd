#pragma once
// The rows of the proxy page's server list: "server:port" and a check mark on the proxy in use.
// Row maps: "server" (text), "port" (integer), "active" (boolean).
#include <bb/cascades/listview.h>

class ProxyItemProvider : public bb::cascades::ListItemProvider {
    Q_OBJECT
public:
    ProxyItemProvider(float uiScale, const QString &appDir, QObject *parent = nullptr);

    bb::cascades::VisualNode *createItem(bb::cascades::ListView *list, const QString &type) override;
    void updateItem(bb::cascades::ListView *list, bb::cascades::VisualNode *item, const QString &type,
                    const QVariantList &indexPath, const QVariant &data) override;

    // The row sizes for a scale: layout factor 0.35..1.15, font factor 0.35..1.0.
    struct Metrics {
        float rowHeight;
        float checkSide;
        float fontPercent;
    };
    static Metrics metricsFor(float uiScale);

private:
    float m_scale;
    QString m_appDir;
};
