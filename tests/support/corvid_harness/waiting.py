"""Waiting for something a program does on its own schedule, and taking what it sent meanwhile."""
import socket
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


def take_datagrams(sock, into):
    """Appends to `into` the datagrams that have come to a UDP socket, until none comes within
    the socket's timeout (a short one: it is how long this waits at the end). True, so that it
    can stand first in a wait_until condition."""
    while True:
        try:
            into.append(sock.recv(65536))
        except socket.timeout:
            return True
