"""Drives corvid's programs against the simulated ZUVov library for the end-to-end tests and
the benchmarks, with Python's standard library only.

    package_tree  a temporary package tree (app/native beside data/) with the build's programs
    probe         the test probe client (one JSON request per line, one JSON reply per line)
    corvid        corvid offscreen in a tree, driven through its probe
    session       a logged-in demo session and its chat list, chat page, dialogs and toasts
    wirehost      wirehost alone with the simulated library: commands, events, CPU time
    sim_control   the simulated library's control folder
    request_log   the simulated library's request log
    waiting       waits for what a program does on its own schedule, and datagrams it sent
    pictures      PNG pixels and files, colour contrast, and where screenshots go
    x_screen      a private X server and a picture of its screen
    lifetime      the programs a test starts end with it

The build puts this package's parent folder on PYTHONPATH (CORVID_PYTHON_HARNESS_DIR).
"""
from .corvid import CorvidTree
from .package_tree import DEMO_CREDENTIALS, PackageTree
from .pictures import (Picture, contrast, ground_and_ink, image_mismatches, luminance, one_colour_png, png_pixel,
                       screenshot_dir, write_png_rgb)
from .probe import ProbeClient, ProbeError, find_node, find_visible
from .request_log import RequestLog
from .session import DemoSession, SystemUi, log_since, login_demo, started_demo_session
from .sim_control import SimControl
from .waiting import take_datagrams, wait_until
from .wirehost import EventTail, Wirehost

__all__ = [
    "CorvidTree", "DEMO_CREDENTIALS", "DemoSession", "EventTail", "PackageTree", "ProbeClient", "ProbeError",
    "Picture", "RequestLog", "SimControl", "SystemUi", "Wirehost", "contrast", "find_node", "find_visible",
    "ground_and_ink", "image_mismatches", "log_since", "login_demo", "luminance", "one_colour_png", "png_pixel",
    "screenshot_dir", "started_demo_session", "take_datagrams", "wait_until", "write_png_rgb",
]
