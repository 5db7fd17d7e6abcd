#pragma once
// The application's visual style (bright or dark). Labels without their own
// colour, windows and the side menu follow it.

#include <QObject>
#include <QColor>

#include "enums.h"

namespace bb::cascades {

class ThemeSupport : public QObject {
    Q_OBJECT
public:
    explicit ThemeSupport(QObject* parent = nullptr) : QObject(parent) {}
    void setVisualStyle(VisualStyle::Type style);
    VisualStyle::Type visualStyle() const { return m_style; }

    // Colours derived from the style.
    QColor defaultTextColor() const;
    QColor windowColor() const { return windowColorOf(m_style); }
    // The window's colour in a style: what shows behind every control without a background
    // of its own (the lists, for one).
    static QColor windowColorOf(VisualStyle::Type style);

signals:
    void visualStyleChanged(bb::cascades::VisualStyle::Type style);

private:
    VisualStyle::Type m_style = VisualStyle::Dark;
};

// The style in force: the application's when there is one, otherwise Dark.
VisualStyle::Type currentVisualStyle();
QColor themeTextColor();

}  // namespace bb::cascades
