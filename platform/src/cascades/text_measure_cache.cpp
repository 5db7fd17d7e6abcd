/*
 * Looks sizes up per key in a bounded shared QCache and calls the caller's measure function only
 * on a miss, storing what it returns.
 */
#include "text_measure_cache.h"

#include "bb/cascades/text_measurements.h"

namespace bb::cascades {

TextMeasureCache& TextMeasureCache::shared() {
    static TextMeasureCache cache;
    return cache;
}

// The QCache owns each inserted Sizes. A new entry starts with natural at -1, meaning not measured
// yet.
TextMeasureCache::Sizes* TextMeasureCache::sizesOf(const QString& key) {
    if (Sizes* known = m_sizes.object(key)) return known;
    auto* fresh = new Sizes;
    m_sizes.insert(key, fresh);
    return fresh;
}

qreal TextMeasureCache::naturalWidth(const QString& key, const std::function<qreal()>& measure) {
    Sizes* sizes = sizesOf(key);
    if (sizes->natural < 0) sizes->natural = measure();
    return sizes->natural;
}

qreal TextMeasureCache::heightAt(const QString& key, qreal width, const std::function<qreal()>& measure) {
    Sizes* sizes = sizesOf(key);
    // Widths are compared exactly, so a width differing by a fraction is measured again.
    for (const auto& known : sizes->heights)
        if (known.first == width) return known.second;
    const qreal h = measure();
    // At most kWidthsPerText widths are kept per key, and the oldest is dropped first.
    if (sizes->heights.size() >= kWidthsPerText) sizes->heights.remove(0);
    sizes->heights.append(qMakePair(width, h));
    return h;
}

void releaseTextMeasurements() { TextMeasureCache::shared().clear(); }

int measuredTextCount() { return TextMeasureCache::shared().textCount(); }

}  // namespace bb::cascades
