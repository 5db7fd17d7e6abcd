/*
 * Drives the emoji panel through the controls held in the controller's ComposerArea. The emoji
 * button toggles the panel's visibility and recolours the button, tab taps set m_kind and refresh
 * refills the model and marks the matching tab. A triggered grid row appends its emoji to the text
 * area and asks the controller to update the action icon. Closing the panel can hand focus back to
 * the composer on the next event loop pass.
 */
#include "conversation/composer/emoji_panel.h"

#include "conversation/composer/composer_controller.h"
#include "conversation/composer/emoji_lists.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/textcontrols.h>

#include <QTimer>

using namespace bb::cascades;

namespace {
// The button's colour while the panel is open.
constexpr unsigned kEmojiActive = 0xFF2B7CFF;
}  // namespace

EmojiPanel::EmojiPanel(ComposerController &composer, bool darkTheme)
    : QObject(nullptr), m_composer(composer), m_dark(darkTheme) {}

ComposerArea &EmojiPanel::area() const { return m_composer.area(); }

// When no panel was built, it counts as closed.
bool EmojiPanel::isOpen() const { return area().emojiPanel && area().emojiPanel->isVisible(); }

void EmojiPanel::updateButtonState() {
    Label *label = area().emojiButtonLabel;
    if (!label) return;
    label->textStyle()->setColor(Color::fromARGB(isOpen() ? kEmojiActive : (m_dark ? 0xFFFFFFFF : 0xFF111111)));
}

void EmojiPanel::onEmojiTap(TapEvent *) {
    // Taps are ignored while a voice or video note recording is running.
    if (m_composer.voiceRecording() || m_composer.videoNoteCapturing()) return;
    ComposerArea &a = area();
    // The panel only opens from a visible composer row.
    if (!a.composerRow || !a.composerRow->isVisible() || !a.emojiPanel) return;
    const bool open = !a.emojiPanel->isVisible();
    a.emojiPanel->setVisible(open);
    updateButtonState();
    // Focus is requested through a zero-delay single shot, so it is queued rather than taken
    // during the tap handling.
    if (!open) QTimer::singleShot(0, &m_composer, &ComposerController::onFocusComposer);
}

void EmojiPanel::setVisible(bool visible, bool focusComposer) {
    Container *panel = area().emojiPanel;
    if (!panel) return;
    // The button is recoloured only when the visibility actually changes.
    if (panel->isVisible() != visible) {
        panel->setVisible(visible);
        updateButtonState();
    }
    // Focus is asked for even when the panel was already closed, as long as it ends closed.
    if (focusComposer && !panel->isVisible()) QTimer::singleShot(0, &m_composer, &ComposerController::onFocusComposer);
}

void EmojiPanel::onTabTapped(TapEvent *) {
    const QObject *handler = sender();
    if (!handler) return;
    // Each tab's tap handler carries its kind as a property, read from the signal's sender.
    const QString kind = handler->property("emoji_tab_kind").toString().trimmed();
    if (kind.isEmpty()) return;
    m_kind = kind;
    refresh();
}

void EmojiPanel::refresh() {
    ComposerArea &a = area();
    if (ArrayDataModel *model = a.emojiModel) {
        model->clear();
        QVariantList items;
        for (const QString &emoji : emoji_list_for_kind(m_kind)) items.append(emoji);
        model->append(items);
    }
    if (a.emojiListView) a.emojiListView->scrollToPosition(ScrollPosition::Beginning, ScrollAnimation::None);
    // The kind is lower-cased, but the tabs' properties are compared as they are, so a tab only
    // lights up when its kind is lower-case.
    const QString selected = m_kind.trimmed().toLower();
    const unsigned active = m_dark ? 0xFFFFFFFF : 0xFF111111;
    for (int i = 0; i < a.emojiTabTaps.size(); ++i) {
        const TapHandler *tap = a.emojiTabTaps.at(i);
        const bool on = tap && tap->property("emoji_tab_kind").toString() == selected;
        // value(i) gives null when the captions or underlines list is shorter than the taps list,
        // so that step is skipped.
        if (Label *caption = a.emojiTabLabels.value(i))
            caption->textStyle()->setColor(Color::fromARGB(on ? active : composer_secondary_color(m_dark)));
        if (Container *underline = a.emojiTabUnderlines.value(i)) underline->setVisible(on);
    }
}

void EmojiPanel::onTriggered(const QVariantList &indexPath) {
    ArrayDataModel *model = area().emojiModel;
    TextArea *text = area().composerText;
    if (!model || !text) return;
    const QString emoji = model->data(indexPath).toString();
    if (emoji.isEmpty()) return;
    // The emoji goes at the end of the text, not at the cursor.
    text->setText(text->text() + emoji);
    // The text is now non-empty, so the action button's icon may change.
    m_composer.updateComposerActionIcon();
}
