#include "ui_kit/free_memory.h"

#include <QTimer>

#include <bb/cascades/image.h>
#include <bb/cascades/text_measurements.h>

#if __has_include(<QtGui/private/qfont_p.h>)
#include <QtGui/private/qfont_p.h>
#define CORVID_HAS_QT_FONT_CACHE 1
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Long enough for the closed screen's deferred deletes and the list's recycled items to go.
constexpr int kAfterCloseMs = 1000;

// Qt keeps every font engine it made, and with each engine the glyphs it drew and the
// shaping plans of the texts it measured: after a chat in several scripts, thousands of small
// objects. Engines a label still uses stay until that label lets go; the others go now and
// are made again on their next use (the chat list redraws its own few glyphs).
void release_font_engines() {
#if defined(CORVID_HAS_QT_FONT_CACHE)
    QFontCache::instance()->clear();
#endif
}
}  // namespace

void return_free_memory_soon(QObject *context, std::function<void()> repack) {
    QTimer::singleShot(kAfterCloseMs, context, [repack = std::move(repack)] {
        // Its views are gone by now: the pictures only they showed are no one's.
        bb::cascades::releaseUnsharedCachedImages();
        bb::cascades::releaseTextMeasurements();
        bb::cascades::releaseShapedTexts();
        release_font_engines();
        if (repack) repack();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}
