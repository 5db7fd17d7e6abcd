"""Waiting for something a program does on its own schedule."""
import time


def wait_until(predicate, timeout):
    """Polls a condition that comes true on the program's own schedule (no timing asserted)."""
    end = time.monotonic() + timeout
    while True:
        if predicate():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.1)
