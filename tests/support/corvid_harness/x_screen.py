"""A private X server for tests that must see top-level windows besides the program's main
window (system dialogs drawn as real windows), and a PNG of its whole screen. Standard library
and libX11 only; available() is false when Xvfb or libX11 is missing."""
import ctypes
import ctypes.util
import os
import shutil
import subprocess

from .lifetime import ends_with_this_process
from .pictures import write_png_rgb


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def _libx11():
    name = ctypes.util.find_library("X11")
    return ctypes.CDLL(name) if name else None


def available():
    return shutil.which("Xvfb") is not None and _libx11() is not None


class XServer:
    def __init__(self, size="768x1280x24"):
        # The server picks a free display number and writes it to the pipe.
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,),
                                        preexec_fn=ends_with_this_process())
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()

    def screenshot(self, path):
        x = _libx11()
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError("cannot open display %s" % self.display)
        try:
            w, h = x.XDisplayWidth(display, 0), x.XDisplayHeight(display, 0)
            image = x.XGetImage(display, x.XDefaultRootWindow(display), 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap
            img = image.contents
            raw = ctypes.string_at(img.data, img.bytes_per_line * h)
            rows = []
            for y in range(h):
                line = raw[y * img.bytes_per_line:y * img.bytes_per_line + 4 * w]
                rgb = bytearray(3 * w)
                rgb[0::3] = line[2::4]
                rgb[1::3] = line[1::4]
                rgb[2::3] = line[0::4]
                rows.append(rgb)
        finally:
            x.XCloseDisplay(display)
        write_png_rgb(path, w, h, rows)
