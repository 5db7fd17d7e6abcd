/*
 * The time scale is read from the environment on first use and then kept. The poll override is
 * read again on every call.
 */
#include "app/ui_timing.h"

#include <QByteArray>
#include <QtGlobal>

namespace ui_timing {

double testTimeScale() {
    // The static lambda runs once, so changing the variables after the first call has no effect.
    static const double scale = [] {
        if (qgetenv("CORVID_UI_TEST_MODE") != "1") return 1.0;
        bool ok = false;
        const double value = qgetenv("CORVID_UI_TEST_TIME_SCALE").toDouble(&ok);
        if (!ok) return 1.0;
        // Values are clamped. A factor of 5 becomes 1, and 0.001 becomes 0.01.
        return qBound(0.01, value, 1.0);
    }();
    return scale;
}

int testPollIntervalMs() {
    if (qgetenv("CORVID_UI_TEST_MODE") != "1") return 0;
    bool ok = false;
    const int value = qgetenv("CORVID_UI_TEST_POLL_MS").toInt(&ok);
    return ok && value > 0 ? value : 0;
}

int scaled(int ms) {
    const int value = static_cast<int>(ms * testTimeScale());
    // Results never fall below 1 ms. With a scale of 0.01, scaled(250) is 2.
    return value < 1 ? 1 : value;
}

}  // namespace ui_timing
