#pragma once
// The sizes of texts that labels share (see label.h): they outlive the screens whose labels
// measured them.

namespace bb::cascades {

// Forgets every size measured so far; labels measure their texts again when laid out. A screen
// that showed many texts (a long chat) calls it when it is left.
void releaseTextMeasurements();
// Lets every label drop the text it laid out for painting, and with it the font engines it
// holds; each lays its text out again when next painted. Called with the release above.
void releaseShapedTexts();
// How many texts have a size kept (for tests and benchmarks).
int measuredTextCount();

}  // namespace bb::cascades
