#include "ui_kit/free_memory.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Long enough for the closed screen's deferred deletes and the list's recycled items to go.
constexpr int kAfterCloseMs = 1000;
}  // namespace

void return_free_memory_soon(QObject *context) {
#if defined(__GLIBC__)
    QTimer::singleShot(kAfterCloseMs, context, [] { malloc_trim(0); });
#else
    (void)context;
#endif
}
