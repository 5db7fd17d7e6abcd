#pragma once
// A control that holds other controls and places them with its layout (a
// top-to-bottom StackLayout unless set). Children added are owned by it.

#include <QList>

#include "color.h"
#include "control.h"
#include "layouts.h"

namespace bb::cascades {

class Container : public Control {
    Q_OBJECT
public:
    explicit Container(Container* parent = nullptr);
    ~Container() override;

    void add(Control* control);
    void insert(int index, Control* control);
    // Takes the control out; the caller owns it afterwards. False when not a child.
    bool remove(Control* control);
    void removeAll();  // deletes the children
    int count() const { return m_children.size(); }
    Control* at(int index) const { return m_children.value(index); }
    int indexOf(Control* control) const { return m_children.indexOf(control); }
    QList<Control*> controls() const;

    // The container takes the layout (deleting the one it had).
    void setLayout(bb::cascades::Layout* layout);
    bb::cascades::Layout* layout() const { return m_layout; }

    void setBackground(const Color& color);
    void setBackground(const ImagePaint& paint);
    void resetBackground();
    Color background() const { return m_bgColor; }

    void setLeftPadding(float v);
    void setRightPadding(float v);
    void setTopPadding(float v);
    void setBottomPadding(float v);
    float leftPadding() const { return m_pad[0]; }
    float topPadding() const { return m_pad[1]; }
    float rightPadding() const { return m_pad[2]; }
    float bottomPadding() const { return m_pad[3]; }

    void setClipContentToBounds(bool clip);
    bool clipContentToBounds() const { return m_clip; }

    // Children taking part in layout: visible ones, in order.
    QList<Control*> layoutChildrenList() const;

signals:
    void controlAdded(bb::cascades::Control* control);
    void controlRemoved(bb::cascades::Control* control);

protected:
    qreal contentNaturalWidth(qreal available) override;
    qreal contentHeightAt(qreal width) override;
    void layoutChildren() override;
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    QList<QPointer<Control>> m_childPtrs;
    QList<Control*> m_children;
    bb::cascades::Layout* m_layout = nullptr;
    Color m_bgColor;
    ImagePaint m_bgPaint;
    float m_pad[4] = {0, 0, 0, 0};
    bool m_clip = false;
};

}  // namespace bb::cascades
