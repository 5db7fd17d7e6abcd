// A handler reads its arguments by the names its command's grammar gives them: a name the
// grammar lacks (here history's "chat" for "chat_id") does not build.
#include "command_args.h"

void run_history(EngineState&, const ArgsOf<Command::History>& args) {
#ifdef CORVID_BUILD_FAILS_CONTROL
    (void)COMMAND_ARG(args, "chat_id");
#else
    // the build fails on the next line: the command's grammar gives no argument this name
    (void)COMMAND_ARG(args, "chat");
#endif
}
