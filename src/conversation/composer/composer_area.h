#pragma once
// The chat page's writing area: the edit and reply bars, the video-message viewfinder box, the
// voice recording bar with its lock, the emoji panel and the composer row (attach button, emoji
// button, text area, action button). Built once, hidden except the composer row, sized by the
// interface scale; ComposerController owns it and drives it. The "Join to comment" bar that
// takes the composer row's place belongs to the chat page; the area is placed around it.
#include <QList>
#include <QPointer>
#include <QString>

class Look;

namespace bb::cascades {
class ArrayDataModel;
class Container;
class Control;
class ForeignWindowControl;
class ImageView;
class Label;
class ListView;
class TapHandler;
class TextArea;
namespace multimedia {
class Camera;
}
}  // namespace bb::cascades

class ComposerArea {
public:
    // appDir: the program's folder, against which the icons' paths are resolved.
    ComposerArea(const Look &look, const QString &appDir);
    // Deletes the controls that were never placed on a page.
    ~ComposerArea();

    // Puts the area on the chat page: the bars and panels before `composerSlot` (the control
    // that stands where the composer row goes, the "Join to comment" bar) and the composer row
    // after it; without a slot all at the end. The page then owns the controls.
    void placeOn(bb::cascades::Container *page, bb::cascades::Control *composerSlot);
    // Moves the voice lock box over the bottom right of `messageArea` (a dock layout that ends
    // where the bars begin), so that it floats above the recording bar: a container keeps its
    // children inside its own rectangle, so the box cannot stand out of the bar itself. While
    // `keepAbove` (the jump-to-end button in that corner) shows, the box stands above it.
    void floatLockBoxOver(bb::cascades::Container *messageArea, bb::cascades::Control *keepAbove = nullptr);

    // Colours and icons of the look's theme; the emoji grid's theme property.
    void applyLook(const Look &look);

    QString iconPath(const QString &relative) const;

    // Edit bar and reply bar (the edit bar stands above the reply bar).
    QPointer<bb::cascades::Container> editBar;
    QPointer<bb::cascades::Container> editStrip;
    QPointer<bb::cascades::Label> editLabel;
    QPointer<bb::cascades::Label> editCancelLabel;
    QPointer<bb::cascades::TapHandler> editCancelTap;
    QPointer<bb::cascades::Container> replyBar;
    QPointer<bb::cascades::Container> replyStrip;
    QPointer<bb::cascades::Label> replyLabel;
    QPointer<bb::cascades::Label> replyCancelLabel;
    QPointer<bb::cascades::TapHandler> replyCancelTap;

    // Video-message capture box (the camera library's viewfinder window and the toolkit camera
    // control in it) and the voice recording bar.
    QPointer<bb::cascades::Container> videoNotePreviewBox;
    QPointer<bb::cascades::ForeignWindowControl> videoNoteViewfinder;
    QPointer<bb::cascades::multimedia::Camera> videoNoteCamera;
    QPointer<bb::cascades::Container> voiceRecordBar;
    QPointer<bb::cascades::Label> voiceRecordLabel;
    QPointer<bb::cascades::Container> voiceLockBox;
    QPointer<bb::cascades::ImageView> voiceLockIcon;

    // Emoji panel: four tabs (label, underline, tap handler with "emoji_tab_kind") over the grid.
    QPointer<bb::cascades::Container> emojiPanel;
    QPointer<bb::cascades::Container> emojiTabs;
    QList<QPointer<bb::cascades::Label>> emojiTabLabels;
    QList<QPointer<bb::cascades::Container>> emojiTabUnderlines;
    QList<QPointer<bb::cascades::TapHandler>> emojiTabTaps;
    QPointer<bb::cascades::Container> emojiDivider;
    QPointer<bb::cascades::ArrayDataModel> emojiModel;
    QPointer<bb::cascades::ListView> emojiListView;

    // Composer row.
    QPointer<bb::cascades::Container> composerRow;
    QPointer<bb::cascades::Container> attachButton;
    QPointer<bb::cascades::ImageView> attachIcon;
    QPointer<bb::cascades::TapHandler> attachTap;
    QPointer<bb::cascades::Container> emojiButton;
    QPointer<bb::cascades::Label> emojiButtonLabel;
    QPointer<bb::cascades::TapHandler> emojiTap;
    QPointer<bb::cascades::TextArea> composerText;
    QPointer<bb::cascades::Container> composerActionButton;
    QPointer<bb::cascades::ImageView> composerActionIcon;

    // The action icon's files, absolute.
    QString sendIconPath;
    QString micIconPath;  // follows the theme
    QString micMuteIconPath;
    QString videoIconPath;

private:
    void buildBar(const Look &look, bool edit);
    void buildVideoNoteBox();
    void buildVoiceRecordBar(const Look &look);
    void buildEmojiPanel(const Look &look);
    void buildComposerRow(const Look &look);

    QString m_appDir;
    float m_scale;
    QList<QPointer<bb::cascades::Label>> m_barCancelLabels;
    bool m_placed = false;
};

// Colour of the emoji tab captions that are not selected.
unsigned composer_secondary_color(bool dark);
