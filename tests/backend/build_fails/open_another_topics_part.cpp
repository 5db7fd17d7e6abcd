// Only an owner's own file completes its write key, so another topic cannot open the
// owner's view of the engine state, with the key or from its own view.
#include "history.h"

std::int64_t take_page_gen(EngineView st) {
#ifdef CORVID_BUILD_FAILS_CONTROL
    return next_history_gen(st);
#else
    // the build fails on the next line
    HistoryView history(st, WriteKey<HistoryState>{});
    return ++history.history.gen;
#endif
}
