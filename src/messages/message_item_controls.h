/*
 * One X-macro list drives both the pointer members of MessageItemControls and their lookup in
 * findIn. To add a control, add a single line giving its cascades type, the member name and the
 * object name, and the member and its lookup both follow. The reaction chips sit outside the list
 * and are paired with their labels by index. MessageListItem keeps a filled set beside the row:
 * createItem reads item->controls right after MessageItemTree has built it. message_item_controls
 * hands that set out and only walks the tree for items of other classes.
 */
#pragma once
// The controls of one message row, found once when the row is built and kept with the row
// item, so that binding and sizing never search the tree. Every pointer may be null (a
// control missing from the tree is skipped by every step that uses it).
#include <array>

#include <bb/cascades/activityindicator.h>
#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

// X(type, member, object name) for every named control of the row.
#define MESSAGE_ITEM_NAMED_CONTROLS(X)                               \
    X(Container, root, "msg_root")                                   \
    X(Container, leftSpacer, "msg_left_spacer")                      \
    X(Container, avatarCol, "msg_avatar_col")                        \
    X(Container, avatar, "msg_avatar")                               \
    X(ImageView, avatarImg, "msg_avatar_img")                        \
    X(Label, avatarLetter, "msg_avatar_letter")                      \
    X(Container, avatarGap, "msg_avatar_gap")                        \
    X(Container, bubbleCol, "msg_bubble_col")                        \
    X(Container, bubble, "msg_bubble")                               \
    X(Label, senderIn, "msg_sender_in")                              \
    X(Container, senderInGap, "msg_sender_in_gap")                   \
    X(Label, forwarded, "msg_forwarded")                             \
    X(Container, replyBox, "msg_reply_box")                          \
    X(Container, replyBar, "msg_reply_bar")                          \
    X(Label, replyLabel, "msg_reply_label")                          \
    X(Container, inlineRow, "msg_inline_row")                        \
    X(Label, textInline, "msg_text_inline")                          \
    X(Container, inlineGap, "msg_inline_gap")                        \
    X(Label, timeInline, "msg_time_inline")                          \
    X(Container, statusInlineGap, "msg_status_inline_gap")           \
    X(ImageView, statusInline, "msg_status_inline")                  \
    X(Container, multiCol, "msg_multi_col")                          \
    X(Container, mediaBox, "msg_media_box")                          \
    X(ImageView, mediaImg, "msg_media_img")                          \
    X(Container, mediaUnreadable, "msg_media_unreadable")            \
    X(ImageView, mediaUnreadableIcon, "msg_media_unreadable_icon")   \
    X(Label, mediaUnreadableText, "msg_media_unreadable_text")       \
    X(ImageView, videoNoteMask, "msg_video_note_mask")               \
    X(ImageView, videoNoteRingTrack, "msg_video_note_ring_track")    \
    X(ImageView, videoNoteRing, "msg_video_note_ring")               \
    X(Container, videoBtnBox, "msg_video_btn_box")                   \
    X(ImageView, videoBtnBg, "msg_video_btn_bg")                     \
    X(ImageView, videoBtnIcon, "msg_video_btn_icon")                 \
    X(ActivityIndicator, videoSpinner, "msg_video_spinner")          \
    X(Container, videoDurBox, "msg_video_dur_box")                   \
    X(Label, videoDur, "msg_video_dur")                              \
    X(Container, videoProgress, "msg_video_progress")                \
    X(Container, videoProgressFill, "msg_video_progress_fill")       \
    X(Container, videoProgressRest, "msg_video_progress_rest")       \
    X(Container, mediaGap, "msg_media_gap")                          \
    X(Container, voiceRow, "msg_voice_row")                          \
    X(Container, voiceIconBox, "msg_voice_icon_box")                 \
    X(ImageView, voiceIconBg, "msg_voice_icon_bg")                   \
    X(ImageView, voiceIcon, "msg_voice_icon")                        \
    X(ActivityIndicator, voiceSpinner, "msg_voice_spinner")          \
    X(Container, voiceIconGap, "msg_voice_icon_gap")                 \
    X(Container, voiceCol, "msg_voice_col")                          \
    X(Container, voiceTop, "msg_voice_top")                          \
    X(Label, voiceLabel, "msg_voice_label")                          \
    X(Label, voiceDur, "msg_voice_dur")                              \
    X(Container, voiceTimeRow, "msg_voice_time_row")                 \
    X(Label, voiceTime, "msg_voice_time")                            \
    X(Container, statusVoiceGap, "msg_status_voice_gap")             \
    X(ImageView, statusVoice, "msg_status_voice")                    \
    X(Container, voiceProgress, "msg_voice_progress")                \
    X(Container, voiceProgressFill, "msg_voice_progress_fill")       \
    X(Container, voiceProgressRest, "msg_voice_progress_rest")       \
    X(Container, fileRow, "msg_file_row")                            \
    X(Container, fileIconBox, "msg_file_icon_box")                   \
    X(ImageView, fileIconBg, "msg_file_icon_bg")                     \
    X(ImageView, fileIcon, "msg_file_icon")                          \
    X(ActivityIndicator, fileSpinner, "msg_file_spinner")            \
    X(Container, fileIconGap, "msg_file_icon_gap")                   \
    X(Container, fileCol, "msg_file_col")                            \
    X(Container, fileTop, "msg_file_top")                            \
    X(Label, fileLabel, "msg_file_label")                            \
    X(Label, fileSize, "msg_file_size")                              \
    X(Container, fileTimeRow, "msg_file_time_row")                   \
    X(Label, fileTime, "msg_file_time")                              \
    X(Container, statusFileGap, "msg_status_file_gap")               \
    X(ImageView, statusFile, "msg_status_file")                      \
    X(Label, text, "msg_text")                                       \
    X(Container, timeRow, "msg_time_row")                            \
    X(Label, time, "msg_time")                                       \
    X(Container, statusGap, "msg_status_gap")                        \
    X(ImageView, status, "msg_status")                               \
    X(Container, commentsOuter, "msg_comments_outer")                \
    X(Container, commentsLeftSpacer, "msg_comments_left_spacer")     \
    X(Container, commentsBtn, "msg_comments_btn")                    \
    X(TapHandler, commentsTap, "msg_comments_tap")                   \
    X(Label, commentsLabel, "msg_comments_label")                    \
    X(Container, commentsRightSpacer, "msg_comments_right_spacer")   \
    X(Container, reactionsOuter, "msg_reactions_outer")              \
    X(Container, reactionsLeftSpacer, "msg_reactions_left_spacer")   \
    X(Container, reactionsRow, "msg_reactions_row")                  \
    X(Container, reactionsRightSpacer, "msg_reactions_right_spacer") \
    X(Container, rightSpacer, "msg_right_spacer")

// The struct is copied by value each time a row is bound. It holds raw pointers to controls owned
// by the row's tree, deletes none of them, and does not clear them if a control is destroyed.
struct MessageItemControls {
// Each X line expands to a member such as "bb::cascades::Label *text = nullptr;", so every listed
// control starts as null and stays null unless findIn or the tree builder fills it. The type must
// name a class in bb::cascades.
#define MESSAGE_ITEM_CONTROL_MEMBER(type, member, name) bb::cascades::type *member = nullptr;
    MESSAGE_ITEM_NAMED_CONTROLS(MESSAGE_ITEM_CONTROL_MEMBER)
#undef MESSAGE_ITEM_CONTROL_MEMBER
    // "msg_reaction_chip_0".."msg_reaction_chip_5", each with its label "msg_reaction_chip_lbl".
    std::array<bb::cascades::Container *, 6> chips{};
    // chips[i] and chipLabels[i] belong together, and a label is null whenever its chip is. findIn
    // loops over chips.size(), so the chip names it searches for follow this array's size. The {}
    // initialises every slot to nullptr.
    std::array<bb::cascades::Label *, 6> chipLabels{};

    // Looks every control up by object name and class among the descendants of `item`, in
    // one walk over the tree.
    static MessageItemControls findIn(const QObject *item);
};

// A message row: the list item with its controls kept beside it.
class MessageListItem : public bb::cascades::CustomListItem {
    Q_OBJECT
public:
    // The default constructor leaves controls all null; filling it is left to whoever builds the
    // tree.
    MessageListItem() = default;
    // message_item_controls returns this set without checking it, so a MessageListItem whose set
    // was never filled binds with every control null, and there is no fallback walk.
    MessageItemControls controls;
};

// The controls of a row item: the kept ones of a MessageListItem, else looked up by name.
MessageItemControls message_item_controls(bb::cascades::VisualNode *item);
// The row item a control belongs to, or null.
MessageListItem *message_item_of(QObject *control);
