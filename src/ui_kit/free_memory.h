#pragma once
// Returning the heap a closed screen freed to the system.
#include <functional>

class QObject;

// Shortly after the calling screen's objects are gone (deferred deletes done), drops the
// decoded pictures no view holds any more, the shared text sizes and the font engines no
// label holds, lets `repack` move what outlives the screen into new allocations, and hands
// the allocator's free pages back to the system: after a long chat the heap keeps tens of MB
// of freed rows that the allocator would otherwise hold for the life of the process, and the
// few objects made during the chat that stay (glyphs, remembered paths) would each keep one
// of those pages resident. `context` ends the wait early when it is destroyed first.
void return_free_memory_soon(QObject *context, std::function<void()> repack = {});
