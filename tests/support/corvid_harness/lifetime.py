"""The programs a test starts end with the test: each asks the kernel, before it runs, for
SIGKILL when the test process ends (the parent-death signal), so a test that fails or is killed
half-way leaves no corvid, service or backend behind."""
import ctypes
import os
import signal

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def ends_with_this_process(then=None):
    """A preexec_fn for subprocess.Popen; `then` runs after it in the child."""
    parent = os.getpid()

    def setup():
        _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
        if os.getppid() != parent:
            os._exit(127)
        if then is not None:
            then()
    return setup
