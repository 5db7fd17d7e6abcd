#pragma once
// A rectangle another component draws into (video playback, the camera's
// viewfinder). Those components find it by its window id and hand it frames; until
// one arrives it shows a dark grey surface with its window id.

#include <QImage>

#include "control.h"

namespace bb::cascades {

class ForeignWindowControl : public Control {
    Q_OBJECT
public:
    explicit ForeignWindowControl(Container* parent = nullptr);
    ~ForeignWindowControl() override;
    void setWindowId(const QString& id);
    QString windowId() const { return m_windowId; }
    void setWindowGroup(const QString& group) { m_windowGroup = group; }
    QString windowGroup() const { return m_windowGroup; }
    // WindowProperty flags (0x0B: position, size and visibility follow the control).
    void setUpdatedProperties(int flags) { m_updatedProperties = flags; }
    int updatedProperties() const { return m_updatedProperties; }
    void setKeepScreenAwake(bool) {}

    // The drawing side: show a frame, clear it, and find a surface by window id.
    void showFrame(const QImage& frame);
    void clearFrame();
    QImage frame() const { return m_frame; }
    static ForeignWindowControl* findByWindowId(const QString& id);

signals:
    void windowIdChanged(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_windowId, m_windowGroup;
    int m_updatedProperties = WindowProperty::None;
    QImage m_frame;
};

}  // namespace bb::cascades
