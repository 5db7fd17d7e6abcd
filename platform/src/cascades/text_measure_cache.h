#pragma once
// Sizes of texts already laid out, shared by every label. A list row bound again with a text
// it showed before, or a row scrolled back into view, takes its size from here instead of
// shaping the text again (shaping a colour emoji decodes its glyph image every time).
//
// A size depends on the text, the font, the format, wrapping and alignment (the key) and,
// for wrapped text, the width it is laid out at.

#include <QCache>
#include <QString>
#include <QVarLengthArray>
#include <functional>

namespace bb::cascades {

class TextMeasureCache {
public:
    static TextMeasureCache& shared();

    // The width the text takes unwrapped; `measure` runs when it is not known yet.
    qreal naturalWidth(const QString& key, const std::function<qreal()>& measure);
    // The height the text takes when laid out `width` wide.
    qreal heightAt(const QString& key, qreal width, const std::function<qreal()>& measure);
    // Forgets every size; texts are measured again when asked.
    void clear() { m_sizes.clear(); }
    int textCount() const { return m_sizes.size(); }

private:
    struct Sizes {
        qreal natural = -1;
        // A label is laid out at one or two widths (a row's, a narrower preview's).
        QVarLengthArray<QPair<qreal, qreal>, 4> heights;
    };
    Sizes* sizesOf(const QString& key);

    // Texts of a few screens of rows, of a long chat flung through, are kept.
    static constexpr int kTexts = 2000;
    static constexpr int kWidthsPerText = 4;
    QCache<QString, Sizes> m_sizes{kTexts};
};

}  // namespace bb::cascades
