"""Draws single glyphs of a TrueType/OpenType font as outlined, gradient-filled RGBA pictures (FreeType through
PIL), trimmed to their ink, with their place relative to the pen origin on the baseline."""
import numpy as np
from PIL import Image, ImageDraw, ImageFont


class Style:
    """How a font's glyphs are painted. Gradient stops are (t, (r, g, b)) with t = 0 at the top of the
    capitals and t = 1 on the baseline (clamped beyond), so every glyph of a font shares one gradient."""

    def __init__(self, outline, outline_rgb, stops, shadow_dy=0, shadow_alpha=0.0, shadow_rgb=(0, 0, 0)):
        self.outline = outline
        self.outline_rgb = outline_rgb
        self.stops = stops
        self.shadow_dy = shadow_dy
        self.shadow_alpha = shadow_alpha
        self.shadow_rgb = shadow_rgb


class Glyph:
    """A painted glyph: rgba (h, w, 4) uint8, straight alpha, trimmed to pixels with any coverage; left and
    top place its first column and row relative to the pen origin on the baseline (top < 0 is above it)."""

    def __init__(self, rgba, left, top):
        self.rgba = rgba
        self.left = left
        self.top = top

    @property
    def width(self):
        return self.rgba.shape[1]

    @property
    def height(self):
        return self.rgba.shape[0]


def load(path, pixels):
    return ImageFont.truetype(path, pixels)


def has_glyph(font, ch):
    """Whether the font draws the character itself rather than its box for missing glyphs: the box is what
    a private-use code point, which no font of ours maps, draws."""
    if ch == " ":
        return True
    em = font.size
    drawn = [_coverage(font, c, (em, 2 * em), (3 * em, 3 * em), 0) for c in (ch, "\ue000")]
    return not np.array_equal(drawn[0], drawn[1])


def cap_height(font):
    """Height of the capitals above the baseline, from the ink of "H"."""
    return -font.getbbox("H", anchor="ls")[1]


def _coverage(font, ch, origin, size, stroke):
    im = Image.new("L", size, 0)
    ImageDraw.Draw(im).text(origin, ch, font=font, fill=255, anchor="ls", stroke_width=stroke, stroke_fill=255)
    return np.asarray(im, dtype=np.float64) / 255.0


def _over(dst, rgb, alpha):
    """Composites a layer (rgb (h, w, 3) or (3,), alpha (h, w)) over dst (h, w, 4), straight alpha, floats."""
    a_d = dst[:, :, 3]
    out_a = alpha + a_d * (1.0 - alpha)
    safe = np.where(out_a > 0, out_a, 1.0)
    for c in range(3):
        src = rgb[:, :, c] if np.ndim(rgb) == 3 else rgb[c]
        dst[:, :, c] = (src * alpha + dst[:, :, c] * a_d * (1.0 - alpha)) / safe
    dst[:, :, 3] = out_a


def _gradient(stops, t):
    t = np.clip(t, 0.0, 1.0)
    ts = [s[0] for s in stops]
    return np.stack([np.interp(t, ts, [s[1][c] for s in stops]) for c in range(3)], axis=-1)


def paint(font, ch, style):
    """Paints one character; returns a Glyph, or None if the character leaves no ink."""
    em = font.size
    w, h = 4 * em + 4 * style.outline, 4 * em + 4 * style.outline
    ox, oy = em + 2 * style.outline, int(2.5 * em) + 2 * style.outline
    fill = _coverage(font, ch, (ox, oy), (w, h), 0)
    if not fill.any():
        return None
    body = _coverage(font, ch, (ox, oy), (w, h), style.outline) if style.outline else fill
    cap = cap_height(font)
    rows = (np.arange(h, dtype=np.float64) - (oy - cap)) / max(cap, 1)
    fill_rgb = np.broadcast_to(_gradient(style.stops, rows)[:, None, :], (h, w, 3))

    out = np.zeros((h, w, 4), dtype=np.float64)
    if style.shadow_alpha > 0 and style.shadow_dy:
        shadow = np.zeros_like(body)
        shadow[style.shadow_dy:, :] = body[:-style.shadow_dy, :]
        _over(out, np.array(style.shadow_rgb, dtype=np.float64), shadow * style.shadow_alpha)
    if style.outline:
        _over(out, np.array(style.outline_rgb, dtype=np.float64), body)
    _over(out, fill_rgb, fill)

    rgba = np.round(np.clip(out, 0.0, 1.0) * 255.0).astype(np.uint8)
    # Pixels left fully transparent carry the outline colour, so filtering at glyph edges never pulls in
    # black from the empty sheet around them.
    clear = rgba[:, :, 3] == 0
    rgba[clear, :3] = np.round(np.array(style.outline_rgb) * 255.0).astype(np.uint8)
    ys, xs = np.nonzero(rgba[:, :, 3])
    y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    return Glyph(rgba[y0:y1, x0:x1].copy(), int(x0 - ox), int(y0 - oy))


def blank(width, rgb):
    """The frame of a space: a transparent strip as wide as the font's own space, one pixel high, resting on
    the baseline. Text layout draws spaces itself; the frame only keeps the character in the table."""
    rgba = np.zeros((1, max(1, width), 4), dtype=np.uint8)
    rgba[:, :, :3] = np.round(np.array(rgb) * 255.0).astype(np.uint8)
    return Glyph(rgba, 0, -1)
