#include "ui_kit/free_memory.h"

#include <QTimer>

#include <bb/cascades/image.h>
#include <bb/cascades/text_measurements.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Long enough for the closed screen's deferred deletes and the list's recycled items to go.
constexpr int kAfterCloseMs = 1000;
}  // namespace

void return_free_memory_soon(QObject *context) {
    QTimer::singleShot(kAfterCloseMs, context, [] {
        // Its views are gone by now: the pictures only they showed are no one's.
        bb::cascades::releaseUnsharedCachedImages();
        bb::cascades::releaseTextMeasurements();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}
