#pragma once
// Returning the heap a closed screen freed to the system.

class QObject;

// Shortly after the calling screen's objects are gone (deferred deletes done), drops the
// decoded pictures no view holds any more and hands the allocator's free pages back to the
// system: after a long chat the heap keeps tens of MB of freed rows that the allocator would
// otherwise hold for the life of the process. `context` ends the wait early when it is
// destroyed first. The pages stay where the C library cannot give them back.
void return_free_memory_soon(QObject *context);
