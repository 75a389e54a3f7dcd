"""Shared by every asset generator: where resources go, deterministic PNG writing and the game's palette."""
import os
import math
import random
import struct
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RESOURCES = os.path.join(ROOT, "resources")


def out_path(relative):
    """Absolute path of a file under resources/ (an absolute path is kept as it is), with its directory created."""
    path = os.path.join(RESOURCES, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def rng(name):
    """A random generator seeded by a name, so each asset is reproducible on its own."""
    return random.Random(zlib.crc32(name.encode("utf-8")))


def write_png_rgba(relative, width, height, rgba_bytes):
    """Writes straight (non-premultiplied) RGBA rows as a PNG with no timestamps or other varying chunks."""
    raw = b"".join(b"\x00" + rgba_bytes[y * width * 4:(y + 1) * width * 4] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    path = out_path(relative)
    with open(path, "wb") as f:
        f.write(png)
    return path


def save_cairo_surface(surface, relative):
    """Saves a cairo ARGB32 image surface through write_png_rgba, undoing cairo's premultiplied alpha."""
    import numpy as np

    surface.flush()
    w, h, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = np.frombuffer(bytes(surface.get_data()), dtype=np.uint8).reshape(h, stride)[:, : w * 4]
    bgra = data.reshape(h, w, 4).astype(np.uint32)
    a = bgra[:, :, 3]
    safe = np.maximum(a, 1)
    rgb = [np.where(a > 0, np.minimum(255, (bgra[:, :, c] * 255 + safe // 2) // safe), 0) for c in (2, 1, 0)]
    out = np.stack(rgb + [a], axis=2).astype(np.uint8)
    return write_png_rgba(relative, w, h, out.tobytes())


# One palette for the whole game, as (r, g, b) in 0..1.
PALETTE = {
    "sky_top": (0.20, 0.55, 0.93),
    "sky_bottom": (0.69, 0.88, 1.00),
    "cloud": (1.00, 1.00, 1.00),
    "cloud_shade": (0.80, 0.89, 0.98),
    "panel": (0.16, 0.18, 0.42),        # deep indigo body of frames and dialogs
    "panel_light": (0.27, 0.31, 0.62),
    "rim": (0.98, 0.78, 0.29),          # golden rims of frames
    "rim_dark": (0.72, 0.45, 0.10),
    "text_light": (1.00, 0.97, 0.88),
    "button_green": (0.30, 0.78, 0.29),  # go: play, ok, yes, next, resume
    "button_red": (0.90, 0.27, 0.25),    # stop: no, close
    "button_blue": (0.20, 0.56, 0.92),   # everything else: menu, settings, replay, leaderboard, credits
    "button_orange": (0.98, 0.58, 0.15),  # highlights: upload, social
    # The five jewel colours, each with its own shape so colour-blind players can tell them apart.
    "jewel_1": (0.93, 0.20, 0.25),  # red, round
    "jewel_2": (0.22, 0.80, 0.35),  # green, square
    "jewel_3": (0.22, 0.52, 0.98),  # blue, diamond
    "jewel_4": (1.00, 0.82, 0.18),  # yellow, triangle
    "jewel_5": (0.68, 0.32, 0.92),  # purple, hexagon
}


def rounded_rect(ctx, x, y, w, h, r):
    """A rounded rectangle path on a cairo context."""
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def checker(w, h, cell=10, dark=(200, 200, 200, 255), light=(235, 235, 235, 255)):
    """A checkerboard picture (PIL) for previews, so that transparency shows."""
    from PIL import Image, ImageDraw

    img = Image.new("RGBA", (w, h), dark)
    d = ImageDraw.Draw(img)
    for y in range(0, h, cell):
        for x in range(0, w, cell):
            if (x // cell + y // cell) % 2:
                d.rectangle([x, y, x + cell - 1, y + cell - 1], fill=light)
    return img
