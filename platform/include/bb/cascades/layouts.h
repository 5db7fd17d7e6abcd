#pragma once
// Container layouts and the per-child properties they read.
//
// StackLayout: children one after another. A child whose space quota is
//   negative (the default) or zero takes its natural size along the stack; the
//   space left is shared among children with a positive quota in proportion to
//   the quota (0.25 and 0.75 split it one to three). Across the stack a child
//   fills when its alignment is Fill, otherwise it takes its natural size and is
//   placed by its alignment. Margins of neighbours add up.
// DockLayout: every child over the whole container, placed by its alignment.
// AbsoluteLayout: every child at its AbsoluteLayoutProperties position, natural size.

#include <QObject>
#include <QPointer>

#include "enums.h"

namespace bb::cascades {

class Control;
class Container;

class LayoutProperties : public QObject {
    Q_OBJECT
public:
    explicit LayoutProperties(QObject* parent = nullptr) : QObject(parent) {}

protected:
    void changed();
};

class StackLayoutProperties : public LayoutProperties {
    Q_OBJECT
public:
    explicit StackLayoutProperties(QObject* parent = nullptr) : LayoutProperties(parent) {}
    void setSpaceQuota(float quota) {
        m_quota = quota;
        changed();
    }
    void resetSpaceQuota() { setSpaceQuota(-1); }
    float spaceQuota() const { return m_quota; }

private:
    float m_quota = -1;
};

class AbsoluteLayoutProperties : public LayoutProperties {
    Q_OBJECT
public:
    explicit AbsoluteLayoutProperties(QObject* parent = nullptr) : LayoutProperties(parent) {}
    void setPositionX(float x) {
        m_x = x;
        changed();
    }
    void setPositionY(float y) {
        m_y = y;
        changed();
    }
    float positionX() const { return m_x; }
    float positionY() const { return m_y; }

private:
    float m_x = 0, m_y = 0;
};

class Layout : public QObject {
    Q_OBJECT
public:
    explicit Layout(QObject* parent = nullptr) : QObject(parent) {}
    // Natural width of the children given `available` inner width.
    virtual qreal naturalWidth(const Container& c, qreal available) const = 0;
    // Height the children need when the inner width is `width`.
    virtual qreal heightAt(const Container& c, qreal width) const = 0;
    // Places the children inside `inner` (container coordinates).
    virtual void arrange(const Container& c, const QRectF& inner) const = 0;

protected:
    void changed();
};

class StackLayout : public Layout {
    Q_OBJECT
public:
    explicit StackLayout(QObject* parent = nullptr) : Layout(parent) {}
    void setOrientation(LayoutOrientation::Type o) {
        m_orientation = o;
        changed();
    }
    LayoutOrientation::Type orientation() const { return m_orientation; }

    qreal naturalWidth(const Container& c, qreal available) const override;
    qreal heightAt(const Container& c, qreal width) const override;
    void arrange(const Container& c, const QRectF& inner) const override;

private:
    bool horizontal() const {
        return m_orientation == LayoutOrientation::LeftToRight || m_orientation == LayoutOrientation::RightToLeft;
    }
    LayoutOrientation::Type m_orientation = LayoutOrientation::TopToBottom;
};

class DockLayout : public Layout {
    Q_OBJECT
public:
    explicit DockLayout(QObject* parent = nullptr) : Layout(parent) {}
    qreal naturalWidth(const Container& c, qreal available) const override;
    qreal heightAt(const Container& c, qreal width) const override;
    void arrange(const Container& c, const QRectF& inner) const override;
};

class AbsoluteLayout : public Layout {
    Q_OBJECT
public:
    explicit AbsoluteLayout(QObject* parent = nullptr) : Layout(parent) {}
    qreal naturalWidth(const Container& c, qreal available) const override;
    qreal heightAt(const Container& c, qreal width) const override;
    void arrange(const Container& c, const QRectF& inner) const override;
};

// Shared helpers for layouts: a child's outer (margin-including) sizes and its
// quota; Controls without StackLayoutProperties have quota -1.
float spaceQuotaOf(const Control* c);

}  // namespace bb::cascades
