"""Pictures for people to look at and for checks of single pixels: PNG files read and written
with the standard library only, and where they go."""
import os
import struct
import zlib


class Picture:
    """An 8-bit RGB or RGBA PNG decoded once (standard library only)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        pos, idat = 8, b""
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, colour = struct.unpack(">IIBB", body[:10])
                assert depth == 8 and colour in (2, 6), (depth, colour)
                self.bpp = 4 if colour == 6 else 3
            elif kind == b"IDAT":
                idat += body
            pos += 12 + length
        raw, stride, bpp = zlib.decompress(idat), self.width * self.bpp, self.bpp
        previous, self.lines = bytearray(stride), []
        for row in range(self.height):
            start = row * (stride + 1)
            kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = previous[i]
                c = previous[i - bpp] if i >= bpp else 0
                if kind == 1:
                    line[i] = (line[i] + a) & 255
                elif kind == 2:
                    line[i] = (line[i] + b) & 255
                elif kind == 3:
                    line[i] = (line[i] + (a + b) // 2) & 255
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            self.lines.append(line)
            previous = line

    def rgb(self, x, y):
        px = self.lines[y][x * self.bpp:x * self.bpp + 3]
        return (px[0] << 16) | (px[1] << 8) | px[2]


def png_pixel(path, x, y):
    """The ARGB value of one pixel of an 8-bit RGB or RGBA PNG (standard library only)."""
    picture = Picture(path)
    px = picture.lines[y][x * picture.bpp:(x + 1) * picture.bpp]
    alpha = px[3] if picture.bpp == 4 else 255
    return (alpha << 24) | (px[0] << 16) | (px[1] << 8) | px[2]


def write_png_rgb(path, width, height, rows):
    """Writes an 8-bit RGB PNG; `rows` are the image's lines of width * 3 bytes, top first."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def screenshot_dir(*parts):
    """Where pictures for people to look at go: CORVID_SCREENSHOT_DIR, else the build folder's
    screenshots/ (CORVID_PROGRAM_DIR is <build>/package/app/native)."""
    base = os.environ.get("CORVID_SCREENSHOT_DIR") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"])))),
        "screenshots")
    path = os.path.join(base, *parts)
    os.makedirs(path, exist_ok=True)
    return path
