"""Pictures for people to look at and for checks of their pixels: PNG files read and written
with the standard library only, how far apart two colours read, and where pictures go."""
import os
import struct
import zlib
from collections import Counter
from urllib.parse import unquote, urlparse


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


def image_mismatches(picture, node, frame=None, scaling="AspectFill", tolerance=12, margin=0.2, steps=10):
    """Where a picture does not show an image view's file: `node` is the view in a probe tree
    dump (its "image" names the file, an 8-bit PNG), drawn in its box by the view's scaling
    method ("Fill" stretches, "AspectFill" crops the middle, "AspectFit" fits it whole, all
    centred). Samples a grid of the box's middle (its margins may hold rounded corners or
    badges), within `frame` (a node whose box clips it, e.g. its list); returns (number of
    samples, [(x, y, shown, expected)] of the samples off by more than `tolerance` in a
    channel from the image's pixels around the place it shows)."""
    image = Picture(unquote(urlparse(node["image"]).path))
    wide, high = node["w"] / image.width, node["h"] / image.height
    if scaling == "Fill":
        scale_x, scale_y = wide, high
    else:
        scale_x = scale_y = max(wide, high) if scaling == "AspectFill" else min(wide, high)
    left = node["x"] + (node["w"] - image.width * scale_x) / 2
    top = node["y"] + (node["h"] - image.height * scale_y) / 2
    x0, x1 = node["x"] + node["w"] * margin, node["x"] + node["w"] * (1 - margin)
    y0, y1 = node["y"] + node["h"] * margin, node["y"] + node["h"] * (1 - margin)
    if frame:
        x0, y0 = max(x0, frame["x"]), max(y0, frame["y"])
        x1, y1 = min(x1, frame["x"] + frame["w"] - 1), min(y1, frame["y"] + frame["h"] - 1)
    samples, off = 0, []
    for j in range(steps + 1):
        for i in range(steps + 1):
            x, y = int(x0 + (x1 - x0) * i / steps), int(y0 + (y1 - y0) * j / steps)
            if x1 <= x0 or y1 <= y0 or not (0 <= x < picture.width and 0 <= y < picture.height):
                continue
            # A scaled picture is smoothed: a screen pixel lies between the image's pixels
            # around the place it shows.
            fx, fy = (x + 0.5 - left) / scale_x - 0.5, (y + 0.5 - top) / scale_y - 0.5
            around = [image.rgb(min(image.width - 1, max(0, int(fx) + i)), min(image.height - 1, max(0, int(fy) + j)))
                      for i in (0, 1) for j in (0, 1)]
            shown = picture.rgb(x, y)
            samples += 1
            for k in (16, 8, 0):
                values = [(rgb >> k) & 255 for rgb in around]
                if not min(values) - tolerance <= (shown >> k) & 255 <= max(values) + tolerance:
                    off.append((x, y, "%06x" % shown, ["%06x" % rgb for rgb in around]))
                    break
    return samples, off


def luminance(rgb):
    """The relative luminance of an 0xRRGGBB colour (its sRGB channels made linear), 0 to 1."""
    def channel(v):
        c = v / 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    return 0.2126 * channel(rgb >> 16 & 255) + 0.7152 * channel(rgb >> 8 & 255) + 0.0722 * channel(rgb & 255)


def contrast(a, b):
    """The contrast ratio of two 0xRRGGBB colours, 1 to 21 (text is held to 4.5, badges to 3)."""
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def ground_and_ink(picture, x0, y0, x1, y1):
    """(ground, ink) of a box of a Picture, x1 and y1 excluded: its most common colour is the
    ground (a control's background, a field), the colour that stands out most from it the ink
    (the text drawn on it)."""
    counts = Counter(picture.rgb(x, y) for x in range(x0, x1) for y in range(y0, y1))
    ground = counts.most_common(1)[0][0]
    return ground, max(counts, key=lambda c: contrast(c, ground))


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


def one_colour_png(width, height, rgb):
    """The bytes of an 8-bit RGB PNG of one colour, made in a moment even when huge: every row
    after the first repeats the one above (filter Up), and their compressed form is one block
    repeated (each block flushed whole, so the copies stand alone)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    def deflated(data):
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        return c.compress(data) + c.flush(zlib.Z_FULL_FLUSH)
    first = b"\x00" + bytes(rgb) * width
    up = b"\x02" + bytes(3 * width)
    per_block = 100
    blocks, rest = divmod(height - 1, per_block)
    block = up * per_block
    adler = zlib.adler32(first)
    for _ in range(blocks):
        adler = zlib.adler32(block, adler)
    adler = zlib.adler32(up * rest, adler)
    stream = (b"\x78\xda" + deflated(first) + deflated(block) * blocks + deflated(up * rest) + b"\x03\x00"
              + struct.pack(">I", adler & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", stream) + chunk(b"IEND", b""))


def screenshot_dir(*parts):
    """Where pictures for people to look at go: CORVID_SCREENSHOT_DIR, else the build folder's
    screenshots/ (CORVID_PROGRAM_DIR is <build>/package/app/native)."""
    base = os.environ.get("CORVID_SCREENSHOT_DIR") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"])))),
        "screenshots")
    path = os.path.join(base, *parts)
    os.makedirs(path, exist_ok=True)
    return path
