// The values a handler gets are its own command's: a name only another command's grammar
// gives (open's "anchor_message_id", read in history's handler) does not build.
#include "command_args.h"

void run_history(EngineState&, const ArgsOf<Command::History>& args) {
#ifdef CORVID_BUILD_FAILS_CONTROL
    (void)COMMAND_ARG(args, "limit");
#else
    // the build fails on the next line: the command's grammar gives no argument this name
    (void)COMMAND_ARG(args, "anchor_message_id");
#endif
}
