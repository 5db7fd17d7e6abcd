#pragma once
// The composer's emoji panel: the emoji button opens and closes it (not while a recording
// runs, nor while the composer row is hidden), four tabs choose the kind shown in the grid,
// and a tapped emoji goes at the end of the typed text. The button's colour tells whether the
// panel is open. The controls are the composer's (ComposerArea), which owns this panel.
#include <QObject>
#include <QString>
#include <QVariantList>

class ComposerArea;
class ComposerController;

namespace bb::cascades {
class TapEvent;
}

class EmojiPanel : public QObject {
    Q_OBJECT
public:
    EmojiPanel(ComposerController &composer, bool darkTheme);

    bool isOpen() const;
    // Opens or closes the panel; focusComposer: the text area takes the focus once it is closed.
    void setVisible(bool visible, bool focusComposer);
    void setDarkTheme(bool dark) { m_dark = dark; }
    void updateButtonState();
    // Fills the grid with the chosen kind and marks its tab.
    void refresh();
    const QString &kind() const { return m_kind; }

public slots:
    void onEmojiTap(bb::cascades::TapEvent *event);
    void onTabTapped(bb::cascades::TapEvent *event);
    void onTriggered(const QVariantList &indexPath);

private:
    ComposerArea &area() const;

    ComposerController &m_composer;
    bool m_dark;
    QString m_kind = QStringLiteral("smileys");
};
