#pragma once
// The sizes of texts that labels share (see label.h): they outlive the screens whose labels
// measured them.

namespace bb::cascades {

// Forgets every size measured so far; labels measure their texts again when laid out. A screen
// that showed many texts (a long chat) calls it when it is left.
void releaseTextMeasurements();
// How many texts have a size kept (for tests and benchmarks).
int measuredTextCount();

}  // namespace bb::cascades
