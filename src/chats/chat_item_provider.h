#pragma once
// Draws the rows of the chat list: a rounded avatar picture or a lettered placeholder, the
// bold title, the time of the last activity, a two-line grey preview of the last message and
// the unread count on a blue badge (translucent in the dark theme). The preview is sized to the width the list
// really has, so its two lines wrap at the right place.
#include <QRectF>
#include <QString>

#include <bb/cascades/listview.h>

namespace bb::cascades {
class CustomListItem;
}

// Sizes of a chat row for an interface scale and a system font scale.
struct ChatRowMetrics {
    float s;              // layout scale: the interface scale clamped to 0.35..1.15
    float f;              // font scale: the interface scale clamped to 0.35..1.0
    float k;              // system font scale, at least 1.0
    float padding;        // p = 8 s
    float titleHeight;    // t = 64 k s
    float previewHeight;  // v = 108 k s
    float contentHeight;  // c = t + v
    float avatarSide;     // a = 144 s
    float badgeSide;      // b = max(56 s, 40)
    float titleFontPercent;
};
ChatRowMetrics chat_row_metrics(float uiScale, float systemFontScale);

// Text of the unread badge: "" below 1, the number up to 99, "99+" from 100.
QString unread_badge_text(int unread);
// The unread count of a row ("unread_count" read as a number; 0 when it is not one).
int chat_row_unread(const QVariantMap &row);
// Width for the preview label in a list of `listWidth`, narrower by the badge when shown.
float chat_preview_width(float listWidth, float uiScale, bool badgeVisible);
// The badge background picture for side n in the dark or the bright theme (one per process
// per size and theme); empty when it cannot be written.
QString unread_badge_png(int side, bool dark = true);

class ChatItemProvider : public bb::cascades::ListItemProvider {
    Q_OBJECT
public:
    ChatItemProvider(bb::cascades::ListView *list, float uiScale);

    bb::cascades::VisualNode *createItem(bb::cascades::ListView *list, const QString &type) override;
    void updateItem(bb::cascades::ListView *list, bb::cascades::VisualNode *item, const QString &type,
                    const QVariantList &indexPath, const QVariant &data) override;

    float listWidth() const { return m_listWidth; }
    // The theme the rows are drawn in (dark until told); rows bound afterwards follow it.
    void setDarkTheme(bool dark) { m_dark = dark; }
    bool darkTheme() const { return m_dark; }
    static const char *widthPropertyName() { return "chat_item_w"; }

public slots:
    void onChatListLayoutFrameChanged(const QRectF &frame);
    void onChatItemLayoutFrameChanged(const QRectF &frame);

private:
    void applyPreviewWrap(bb::cascades::VisualNode *item);

    float m_listWidth = 0;
    float m_uiScale;
    bool m_dark = true;
};
