/*
 * Builds and fills the cells of the shared photo and video grids. createItem builds one fixed tree
 * of named children: the picture, and a hidden overlay holding the play mark and a duration box.
 * updateItem finds those children by name and sets them from the row. When a row's picture has no
 * local regular file, updateItem clears the picture and emits downloadRequested once per file id,
 * recording the id in requestedThumbIds. The id leaves that set when the file is seen on a later
 * update, or through forgetRequest and forgetRequests.
 */
#include "chat_info/shared_media_grid_provider.h"

#include "ui_kit/format_text.h"
#include "chat_info/shared_item_texts.h"
#include "ui_kit/image_utils.h"
#include "ui_kit/layout_helpers.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>

using namespace bb::cascades;

SharedMediaGridItemProvider::SharedMediaGridItemProvider(float scale, QObject *parent)
    : ListItemProvider(parent), scale(scale) {}

namespace {

// Creates a child of parent under the given object name, which is the name updateItem later finds
// it by with findChild.
template <typename T>
T *named(Container *parent, const char *name) {
    auto *c = new T(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

void fill(Control *c) {
    c->setHorizontalAlignment(HorizontalAlignment::Fill);
    c->setVerticalAlignment(VerticalAlignment::Fill);
}

qint64 row_id(const QVariantMap &row, const char *key) {
    // Ids are stored as text; the value is trimmed and parsed, so a missing or non-numeric key
    // gives 0, which updateItem treats as no file.
    return row.value(QString::fromLatin1(key)).toString().trimmed().toLongLong();
}

bool is_video_row(const QVariantMap &row) {
    return row.value(QStringLiteral("media_type")).toString() == QLatin1String("video");
}

}  // namespace

qint64 shared_grid_picture_id(const QVariantMap &row) {
    // For a video this is the thumbnail's id, not the video's own file id, so a video cell asks
    // only for its thumbnail.
    return row_id(row, is_video_row(row) ? "media_thumb_file_id" : "media_file_id");
}

VisualNode *SharedMediaGridItemProvider::createItem(ListView *, const QString &) {
    const SharedGridMetrics m = shared_grid_metrics(scale);
    auto *item = new CustomListItem();
    item->setDividerVisible(false);
    auto *root = new Container();
    root->setObjectName(QStringLiteral("shared_root"));
    root->setLayout(new DockLayout());
    fill(root);
    root->setClipContentToBounds(true);
    // This background shows as the square while the picture is missing.
    root->setBackground(Color::fromARGB(0xFF2A2A2A));

    auto *thumb = named<ImageView>(root, "shared_thumb");
    // The picture covers its whole square cell with its centre, keeping its shape (cropped,
    // never stretched); the play mark keeps its shape too.
    thumb->setScalingMethod(ScalingMethod::AspectFill);
    fill(thumb);

    auto *overlay = named<Container>(root, "shared_overlay");
    overlay->setLayout(new DockLayout());
    fill(overlay);
    // Hidden here; updateItem shows it only for video rows.
    overlay->setVisible(false);

    auto *play = named<ImageView>(overlay, "shared_play");
    play->setImageSource(local_file_url(osicon_path(QStringLiteral("play.png"))));
    play->setScalingMethod(ScalingMethod::Type(0));
    play->setPreferredSize(m.playSide, m.playSide);
    play->setMinWidth(m.playSide);
    play->setMaxWidth(m.playSide);
    set_fixed_height(play, m.playSide);
    play->setHorizontalAlignment(HorizontalAlignment::Center);
    play->setVerticalAlignment(VerticalAlignment::Center);

    auto *durBox = named<Container>(overlay, "shared_dur_box");
    durBox->setLayout(new DockLayout());
    // A half-transparent backing so the white duration text reads over any picture; only
    // updateItem makes it visible.
    durBox->setBackground(Color::fromARGB(0x7F000000));
    durBox->setVisible(false);
    durBox->setHorizontalAlignment(HorizontalAlignment::Left);
    durBox->setVerticalAlignment(VerticalAlignment::Bottom);
    durBox->setLeftMargin(m.durMargin);
    durBox->setBottomMargin(m.durMargin);

    auto *dur = named<Label>(durBox, "shared_dur");
    dur->setTextFormat(TextFormat::Plain);
    dur->textStyle()->setFontSize(FontSize::PercentageValue);
    dur->textStyle()->setFontSizeValue(m.durFontPercent);
    dur->textStyle()->setColor(Color::fromARGB(0xFFFFFFFF));

    item->setContent(root);
    return item;
}

void SharedMediaGridItemProvider::updateItem(ListView *, VisualNode *item, const QString &, const QVariantList &,
                                             const QVariant &data) {
    if (!item) return;
    const QVariantMap row = data.toMap();
    const bool video = is_video_row(row);
    // A video shows its thumbnail's path and a photo its own; both are trimmed so a blank value
    // counts as absent.
    const QString path = row.value(QLatin1String(video ? "media_thumb_path" : "media_path")).toString().trimmed();
    const qint64 pictureId = shared_grid_picture_id(row);

    if (auto *thumb = item->findChild<ImageView *>(QStringLiteral("shared_thumb"))) {
        if (!path.isEmpty() && is_regular_file(path)) {
            const QUrl url = local_file_url(path);
            // Setting the source only when it differs keeps a reused cell from reloading the same
            // picture on every update.
            if (thumb->imageSource() != url) thumb->setImageSource(url);
            // The file is on the device, so the id is no longer pending and a later update without
            // the file can ask again.
            if (pictureId >= 1) requestedThumbIds.remove(pictureId);
        } else {
            // Clearing matters because cells are reused: without it a recycled cell would keep
            // another row's picture.
            thumb->resetImageSource();
            // Asked once while this provider lives; the arrival re-stores the row.
            if (pictureId >= 1 && !requestedThumbIds.contains(pictureId)) {
                requestedThumbIds.insert(pictureId);
                emit downloadRequested(pictureId);
            }
        }
    }
    if (auto *overlay = item->findChild<Container *>(QStringLiteral("shared_overlay"))) overlay->setVisible(video);
    const QString duration = format_duration_mmss(row.value(QStringLiteral("duration")).toInt());
    if (auto *dur = item->findChild<Label *>(QStringLiteral("shared_dur"))) dur->setText(duration);
    if (auto *box = item->findChild<Container *>(QStringLiteral("shared_dur_box")))
        box->setVisible(video && !duration.isEmpty());
}
