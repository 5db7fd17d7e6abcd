#pragma once
// A push button: a tap on it emits clicked() and ends the tap there.

#include <QUrl>

#include "control.h"

namespace bb::cascades {

class Button : public Control {
    Q_OBJECT
public:
    explicit Button(Container* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setImageSource(const QUrl& source);
    QUrl imageSource() const { return m_imageSource; }
    bool handleTap(const QPointF& localPos) override;

signals:
    void clicked();

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QUrl m_imageSource;
};

}  // namespace bb::cascades
