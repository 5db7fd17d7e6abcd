#pragma once
// The chat page's controls: the header bar (back, avatar, title and subtitle, call and
// overflow buttons), the selection bar and the pinned panel that take the header's place or
// sit under it (both hidden until their parts fill them), the message area (the message list
// with its model and scroll-state handler, the jump-to-bottom button, the inline video
// message overlay) and the "Join to comment" bar. Built once, hidden, sized by the interface
// scale; the conversation part owns it and connects the taps.
#include "conversation/actions/message_actions.h"

#include <QPointer>
#include <QString>

class Look;

namespace bb::cascades {
class ArrayDataModel;
class Container;
class ImageView;
class Label;
class ListScrollStateHandler;
class ListView;
class TapHandler;
}  // namespace bb::cascades

class ChatScreen {
public:
    // appDir: the program's folder, against which the icons' paths are resolved.
    ChatScreen(const Look &look, const QString &appDir);

    // Colours and the jump-to-bottom icon of the look's theme.
    void applyLook(const Look &look);
    void setJumpToBottomVisible(bool visible);
    // The controls the message actions drive: the selection bar in the header's place.
    MessageActions::SelectionBarControls selectionBarControls() const;

    // The page; the controller places it among the screens, which then owns every control.
    QPointer<bb::cascades::Container> chatScreen;

    QPointer<bb::cascades::Container> chatHeaderBar;
    QPointer<bb::cascades::Container> backButton;
    QPointer<bb::cascades::TapHandler> backTap;
    QPointer<bb::cascades::Container> avatarButton;
    QPointer<bb::cascades::TapHandler> avatarTap;
    QPointer<bb::cascades::Container> chatAvatarBox;
    QPointer<bb::cascades::ImageView> chatAvatarImage;
    QPointer<bb::cascades::Label> chatAvatarLetter;
    QPointer<bb::cascades::Label> chatTitleLabel;
    QPointer<bb::cascades::Label> chatSubtitleLabel;
    QPointer<bb::cascades::Container> callButton;
    QPointer<bb::cascades::TapHandler> callTap;
    QPointer<bb::cascades::ImageView> callIcon;
    QPointer<bb::cascades::Container> overflowButton;
    QPointer<bb::cascades::TapHandler> overflowTap;
    QPointer<bb::cascades::Container> overflowDots;

    QPointer<bb::cascades::Container> selectionBar;
    QPointer<bb::cascades::TapHandler> selectionCancelTap;
    QPointer<bb::cascades::Label> selectionCountLabel;
    QPointer<bb::cascades::Container> selectionReplyButton;
    QPointer<bb::cascades::Container> selectionDeleteButton;
    QPointer<bb::cascades::Container> selectionForwardButton;

    QPointer<bb::cascades::Container> pinnedPanel;
    QPointer<bb::cascades::Container> pinnedHeaderRow;
    // The line between the header row and the list, shown while the panel is expanded.
    QPointer<bb::cascades::Container> pinnedDivider;
    QPointer<bb::cascades::Label> pinnedHeaderLabel;
    QPointer<bb::cascades::TapHandler> pinnedHeaderTap;
    QPointer<bb::cascades::TapHandler> pinnedExpandTap;
    QPointer<bb::cascades::ListView> pinnedList;
    float pinnedBaseHeight = 0;

    QPointer<bb::cascades::Container> messagesStack;
    QPointer<bb::cascades::ListView> messagesList;
    QPointer<bb::cascades::ArrayDataModel> messagesModel;
    QPointer<bb::cascades::ListScrollStateHandler> messageListScrollHandler;
    QPointer<bb::cascades::Container> jumpToBottomButton;
    QPointer<bb::cascades::ImageView> jumpBottomBacking;
    QPointer<bb::cascades::ImageView> jumpBottomIcon;
    QPointer<bb::cascades::TapHandler> jumpTap;
    QPointer<bb::cascades::Container> videoNoteOverlayRoot;
    QPointer<bb::cascades::Container> videoNoteOverlayBox;
    QPointer<bb::cascades::ImageView> videoNoteOverlayMask;

    QPointer<bb::cascades::Container> joinToCommentBar;
    QPointer<bb::cascades::TapHandler> joinTap;

private:
    void buildHeader(const Look &look);
    void buildSelectionBar(const Look &look);
    void buildPinnedPanel(const Look &look);
    void buildMessageArea(const Look &look);
    void buildJoinBar(const Look &look);

    QString m_appDir;
    int m_jumpSide = 0;  // the jump button's side in pixels
    QPointer<bb::cascades::Label> m_joinLabel;
};
