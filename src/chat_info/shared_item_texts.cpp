/*
 * Pure functions behind the shared grids and lists of the chat information page: sizes derived
 * from an interface scale, the icon kind, title and second line of a document row, the text of a
 * link bubble, and the update that writes an arrived file's path into shared rows. The metric
 * functions clamp the scale first, and several sizes also have fixed floors. The suffix table
 * kKinds is read both to classify a name and to list every kind, so the two always agree.
 */
#include "chat_info/shared_item_texts.h"

#include "ui_kit/file_name_text.h"
#include "ui_kit/format_text.h"

#include <QDir>
#include <QVariantMap>
#include <bb/cascades/datamodel.h>
#include <corvid/platform/paths.h>

#include <algorithm>
#include <cmath>

namespace {

// Example: 2.0 becomes 1.15 and 0.1 becomes 0.35.
float clamped_scale(float scale) { return std::clamp(scale, 0.35f, 1.15f); }

}  // namespace

SharedGridMetrics shared_grid_metrics(float scale) {
    const float s = clamped_scale(scale);
    // Font percentages use the scale capped at 1, so text never exceeds its nominal percentage,
    // while spacing can still grow to 1.15 times.
    const float f = std::min(s, 1.0f);
    // Example at scale 0.5: the play mark is max(36, 56) = 56, the duration margin is max(5, 6) =
    // 6, the font is 37.5 percent and the spacing is 3.
    return {std::max(72 * s, 56.0f), std::max(10 * s, 6.0f), 75 * f, 6 * s};
}

SharedListMetrics shared_list_metrics(float scale) {
    const float s = clamped_scale(scale);
    const float f = std::min(s, 1.0f);
    SharedListMetrics m{};
    // Example at scale 1.15: the row is 128.8, the icon 82.8 and the gap 16.1. At scale 0.5 the
    // floors give 88, 56 and 10.
    m.fileRowHeight = std::max(112 * s, 88.0f);
    m.fileIconSide = std::max(72 * s, 56.0f);
    m.fileGap = std::max(14 * s, 10.0f);
    m.sidePadding = 18 * s;
    m.verticalPadding = std::max(10 * s, 6.0f);
    m.bubblePadding = 10 * s;
    m.timeTopMargin = std::max(6 * s, 2.0f);
    m.titleFontPercent = 95 * f;
    m.subFontPercent = 80 * f;
    m.linkFontPercent = 95 * f;
    m.timeFontPercent = 70 * f;
    // The corner radius follows the unclamped scale, with the clamp's ends as its limits.
    if (scale < 0.35f)
        m.bubbleRadius = 8;
    else if (scale > 1.15f)
        m.bubbleRadius = 21;
    else
        m.bubbleRadius = std::max(int(std::floor(18 * scale + 0.5f)), 8);
    // Radius examples: scale 0.5 gives floor(9.5) = 9 and scale 1.0 gives 18. Scale 0.4 gives
    // floor(7.7) = 7, which is raised to 8.
    return m;
}

namespace {

// One icon kind and the lower-case suffixes that map to it. The order of kKinds is the order in
// which shared_file_kinds lists the kinds.
struct KindSuffixes {
    const char *kind;
    std::initializer_list<const char *> suffixes;
};

const KindSuffixes kKinds[] = {{"pdf", {"pdf"}},
                               {"doc", {"doc", "docx"}},
                               {"xls", {"xls", "xlsx"}},
                               {"ppt", {"ppt", "pptx"}},
                               {"zip", {"zip", "rar", "7z", "gz", "tar"}},
                               {"music", {"mp3", "ogg", "wav", "m4a", "flac"}},
                               {"picture", {"png", "jpg", "jpeg", "gif", "bmp", "webp"}},
                               {"video", {"mp4", "mov", "mkv", "avi", "3gp"}},
                               {"web", {"htm", "html", "url"}},
                               {"apk", {"apk"}},
                               {"txt", {"txt", "log"}}};

}  // namespace

QString shared_file_kind(const QString &name) {
    // Only the text after the last dot counts, so "a.tar.gz" gives "gz" and the kind zip. A name
    // with no dot, or one ending in a dot, has an empty suffix and is generic.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Lower-casing lets "REPORT.PDF" match "pdf".
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (!suffix.isEmpty())
        for (const KindSuffixes &k : kKinds)
            for (const char *s : k.suffixes)
                if (suffix == QLatin1String(s)) return QString::fromLatin1(k.kind);
    return QStringLiteral("generic");
}

QStringList shared_file_kinds() {
    QStringList kinds;
    for (const KindSuffixes &k : kKinds) kinds << QString::fromLatin1(k.kind);
    // generic has no suffixes in the table, so it is appended here by hand.
    kinds << QStringLiteral("generic");
    return kinds;
}

QString shared_file_icon_path(const QString &kind) {
    return QDir(corvid::platform::programDir())
        .absoluteFilePath(QStringLiteral("assets/filetypes/ca_doctype_%1.png").arg(kind));
}

QString shared_file_title(const QString &name) {
    // The name is cleaned by file_name_for_display first, and then only the part after the last
    // slash is kept. With no slash, lastIndexOf gives -1 and mid(0) keeps the whole name.
    const QString shown = file_name_for_display(name);
    if (shown.isEmpty()) return QStringLiteral("File");
    return shown.mid(shown.lastIndexOf(QLatin1Char('/')) + 1);
}

QString shared_file_sub_text(const QString &sizeText, const QString &dateText) {
    // Example: "12 KB" and "yesterday" give "12 KB • yesterday". With both parts empty, the result
    // is empty.
    if (!sizeText.isEmpty() && !dateText.isEmpty()) return sizeText + QStringLiteral(" \u2022 ") + dateText;
    return sizeText.isEmpty() ? dateText : sizeText;
}

QString shared_file_sub_line(qint64 size, qint64 date) {
    // A size or date of zero or less counts as unknown, and its part is left out.
    return shared_file_sub_text(size >= 1 ? format_bytes_compact(size) : QString(),
                                date >= 1 ? format_last_activity(date) : QString());
}

QString shared_link_display_text(const QString &text, const QString &url) {
    // A "\r\n" pair becomes two line breaks, and breaks at either end are then trimmed away.
    QString display = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')).trimmed();
    const QString link = url.trimmed();
    if (display.isEmpty()) display = link;
    QString shortUrl = link;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (shortUrl.startsWith(scheme, Qt::CaseInsensitive)) {
            shortUrl = shortUrl.mid(scheme.size());
            break;
        }
    const bool shown = link.isEmpty() || display.contains(shortUrl);
    if (!display.isEmpty() && !shown) display += QLatin1Char('\n') + link;
    return display.isEmpty() ? QStringLiteral("Link") : display;
}

int set_shared_media_path(bb::cascades::ArrayDataModel *model, qint64 fileId, const QString &path) {
    // Ids below 1 and empty paths change nothing, so a row's unset id of 0 never matches.
    if (!model || fileId < 1 || path.isEmpty()) return 0;
    int changed = 0;
    for (int i = 0; i < model->size(); ++i) {
        QVariantMap row = model->value(i).toMap();
        bool rowChanged = false;
        // Each id-path pair is checked on its own, so one row takes both paths when both of its
        // ids equal fileId.
        for (const auto &[idKey, pathKey] :
             {std::pair{"media_file_id", "media_path"}, std::pair{"media_thumb_file_id", "media_thumb_path"}}) {
            const QString idText = row.value(QString::fromLatin1(idKey)).toString().trimmed();
            bool ok = false;
            // Ids are stored as text. An id that is not a number fails the ok check, and its 0
            // from toLongLong is then not compared.
            if (idText.toLongLong(&ok) != fileId || !ok) continue;
            if (row.value(QString::fromLatin1(pathKey)).toString() == path) continue;
            row.insert(QString::fromLatin1(pathKey), path);
            rowChanged = true;
        }
        if (rowChanged) {
            // Both keys are written before the single replace, so a changed row raises exactly one
            // model change.
            model->replace(i, row);
            ++changed;
        }
    }
    return changed;
}
