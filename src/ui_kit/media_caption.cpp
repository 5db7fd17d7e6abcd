#include "ui_kit/media_caption.h"

#include <initializer_list>

bool message_text_is_media_placeholder(const QString &text, const QString &mediaType, const QString &mediaName) {
    // Case and surrounding space are ignored, so " [Photo] " counts as a photo placeholder.
    const QString t = text.trimmed().toLower();
    if (t.isEmpty()) return false;
    auto any = [&t](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (t == QLatin1String(w)) return true;
        return false;
    };
    if (mediaType == QLatin1String("photo")) return any({"[photo]", "photo"});
    if (mediaType == QLatin1String("voice")) return any({"[voice]", "voice"});
    if (mediaType == QLatin1String("file")) {
        const QString name = mediaName.trimmed().toLower();
        // The file's own name, compared the same way, also counts: text "Report.PDF" with name
        // "report.pdf" is blanked.
        return any({"[file]", "file"}) || (!name.isEmpty() && t == name);
    }
    if (mediaType == QLatin1String("video")) return any({"[video]", "video"});
    if (mediaType == QLatin1String("video_note"))
        return any({"[video]", "video", "[video message]", "video message", "[video note]", "video note"});
    return false;
}

QString message_caption_text(const QString &text, const QString &mediaType, const QString &mediaName) {
    if (!mediaType.isEmpty() && message_text_is_media_placeholder(text, mediaType, mediaName)) return QString();
    return text;
}
