#pragma once
// A window onto a larger content control. Vertical mode gives the content the
// view's width; Both lets it take its natural size. With pinch zoom enabled the
// content can be scaled between the minimum and maximum scale; the content is
// laid out at its scaled size (an ImageView therefore draws its picture larger).
// viewableAreaChanged(area, scale) reports the visible part in content
// coordinates (unscaled) after every change.

#include <QPointer>
#include <QRectF>

#include "control.h"

namespace bb::cascades {

class ScrollViewProperties : public QObject {
    Q_OBJECT
public:
    explicit ScrollViewProperties(QObject* parent = nullptr) : QObject(parent) {}
    void setScrollMode(ScrollMode::Type m) {
        m_mode = m;
        emit changed();
    }
    ScrollMode::Type scrollMode() const { return m_mode; }
    void setPinchToZoomEnabled(bool e) { m_pinch = e; }
    bool pinchToZoomEnabled() const { return m_pinch; }
    void setMinContentScale(float s) {
        m_min = s;
        emit changed();
    }
    void setMaxContentScale(float s) {
        m_max = s;
        emit changed();
    }
    float minContentScale() const { return m_min; }
    float maxContentScale() const { return m_max; }
    // How the content starts, at the first layout and after each resetViewableArea():
    // ScalingMethod value 2 (None) at scale 1, or 0 (AspectFit) scaled down to fit the view
    // whole when it is larger, and centred when smaller than the view. The fitted scale is also
    // the least a zoom goes to.
    void setInitialScalingMethod(ScalingMethod::Type m) {
        m_initial = m;
        emit changed();
    }
    ScalingMethod::Type initialScalingMethod() const { return m_initial; }

signals:
    void changed();

private:
    ScrollMode::Type m_mode = ScrollMode::Vertical;
    bool m_pinch = false;
    float m_min = 1.0f, m_max = 1.0f;
    ScalingMethod::Type m_initial = ScalingMethod::None;
};

class ScrollView : public Control {
    Q_OBJECT
public:
    explicit ScrollView(Container* parent = nullptr);
    explicit ScrollView(Control* content, Container* parent = nullptr);
    void setContent(Control* content);  // owned; replaces and deletes the old one
    Control* content() const { return m_content; }
    ScrollViewProperties* scrollViewProperties() const { return m_props; }
    void setScrollMode(ScrollMode::Type m) { m_props->setScrollMode(m); }

    void zoomToPoint(float contentX, float contentY, float scale,
                     ScrollAnimation::Type animation = ScrollAnimation::Default);
    void resetViewableArea(ScrollAnimation::Type animation = ScrollAnimation::Default);
    void scrollToPoint(float contentX, float contentY, ScrollAnimation::Type animation = ScrollAnimation::Default);
    void scrollBy(float dx, float dy);
    float contentScale() const { return m_scale; }
    QRectF viewableArea() const;

signals:
    void viewableAreaChanged(const QRectF& viewableArea, float contentScale);
    void contentScaleChanged(float scale);

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void layoutChildren() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSizeF contentSizeUnscaled();
    // The scale at which the initial scaling shows the content; 1 when it is not AspectFit or
    // the content fits already.
    float initialScale();
    float lowestScale();
    // With aspect fit, content smaller than the view sits in its middle; otherwise at the top left.
    QPointF centringShift();
    void clampOffset();
    void notifyArea();
    QPointer<Control> m_content;
    QWidget* m_viewport;
    ScrollViewProperties* m_props;
    float m_scale = 1.0f;
    // The initial scaling is applied at the next layout that knows both sizes.
    bool m_initialPending = true;
    QPointF m_offset;  // in scaled content pixels
    QPointF m_shift;   // where content smaller than the view starts, to centre it
    QRectF m_lastArea;
    float m_lastScale = -1;
};

}  // namespace bb::cascades
