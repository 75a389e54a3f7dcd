"""Drawing helpers shared by the gameplay picture modules: surfaces, shapes, gloss, blur and shadows."""
import math

import cairo
import numpy as np

from common import PALETTE, rounded_rect, save_cairo_surface


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    return s, cairo.Context(s)


def save(s, rel):
    save_cairo_surface(s, rel)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def lighten(c, t):
    return mix(c, (1.0, 1.0, 1.0), t)


def darken(c, t):
    return mix(c, (0.0, 0.0, 0.0), t)


def polygon(ctx, pts):
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()


def regular(cx, cy, r, n, start):
    return [(cx + r * math.cos(start + 2 * math.pi * i / n), cy + r * math.sin(start + 2 * math.pi * i / n))
            for i in range(n)]


def star_points(cx, cy, r_out, r_in, n=5, start=-math.pi / 2):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = start + math.pi * i / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def rounded_polygon(ctx, pts, r):
    """A polygon whose corners are rounded by arcs of radius r (so triangles and diamonds keep soft tips)."""
    n = len(pts)
    ctx.new_sub_path()
    for i in range(n):
        p0, p1, p2 = pts[i - 1], pts[i], pts[(i + 1) % n]
        v1 = (p0[0] - p1[0], p0[1] - p1[1])
        v2 = (p2[0] - p1[0], p2[1] - p1[1])
        l1, l2 = math.hypot(*v1), math.hypot(*v2)
        u1, u2 = (v1[0] / l1, v1[1] / l1), (v2[0] / l2, v2[1] / l2)
        ang = math.acos(max(-1.0, min(1.0, u1[0] * u2[0] + u1[1] * u2[1])))
        d = r / math.tan(ang / 2)
        a = (p1[0] + u1[0] * d, p1[1] + u1[1] * d)
        b = (p1[0] + u2[0] * d, p1[1] + u2[1] * d)
        if i == 0:
            ctx.move_to(*a)
        else:
            ctx.line_to(*a)
        ctx.curve_to(p1[0] + u1[0] * d * 0.45, p1[1] + u1[1] * d * 0.45,
                     p1[0] + u2[0] * d * 0.45, p1[1] + u2[1] * d * 0.45, *b)
    ctx.close_path()


def blur_alpha(a, radius, edge=False):
    """Three box blurs in a row: close to a gaussian, fast in numpy, identical on every run. With `edge`, what
    lies beyond the picture is taken to go on as its border does, for layers that run off the screen; else
    it is transparent."""
    out = a.astype(np.float64)
    r = max(1, int(radius))
    for _ in range(3):
        for axis in (0, 1):
            pad = [(0, 0), (0, 0)]
            pad[axis] = (r + 1, r)
            c = np.cumsum(np.pad(out, pad, mode="edge" if edge else "constant"), axis=axis)
            if axis == 0:
                out = (c[2 * r + 1:, :] - c[:-2 * r - 1, :]) / (2 * r + 1)
            else:
                out = (c[:, 2 * r + 1:] - c[:, :-2 * r - 1]) / (2 * r + 1)
    return out


def alpha_of(s):
    s.flush()
    w, h, st = s.get_width(), s.get_height(), s.get_stride()
    return np.frombuffer(bytes(s.get_data()), dtype=np.uint8).reshape(h, st)[:, : w * 4].reshape(h, w, 4)[:, :, 3]


def shadow_surface(shape_surface, radius, opacity, colour=(0.05, 0.04, 0.18)):
    """A soft shadow made from the alpha of a drawn shape, as a cairo surface to paint under it."""
    a = blur_alpha(alpha_of(shape_surface), radius) * opacity
    w, h = shape_surface.get_width(), shape_surface.get_height()
    a = np.clip(a, 0, 255)
    out = np.zeros((h, w, 4), dtype=np.uint8)
    out[:, :, 0] = np.round(colour[2] * a)
    out[:, :, 1] = np.round(colour[1] * a)
    out[:, :, 2] = np.round(colour[0] * a)
    out[:, :, 3] = np.round(a)
    return from_bgra(out)


def from_bgra(arr):
    """Premultiplied BGRA uint8 array to a cairo surface."""
    h, w = arr.shape[:2]
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    st = s.get_stride()
    buf = np.zeros((h, st), dtype=np.uint8)
    buf[:, : w * 4] = arr.reshape(h, w * 4)
    s.get_data()[:] = buf.tobytes()
    s.mark_dirty()
    return s


def to_bgra(s):
    s.flush()
    w, h, st = s.get_width(), s.get_height(), s.get_stride()
    return np.frombuffer(bytes(s.get_data()), dtype=np.uint8).reshape(h, st)[:, : w * 4].reshape(h, w, 4).copy()


def sparkle(ctx, x, y, r, alpha=1.0, rgb=(1, 1, 1)):
    """A four-pointed twinkle with a soft halo."""
    g = cairo.RadialGradient(x, y, 0, x, y, r * 0.9)
    g.add_color_stop_rgba(0, rgb[0], rgb[1], rgb[2], 0.8 * alpha)
    g.add_color_stop_rgba(1, rgb[0], rgb[1], rgb[2], 0)
    ctx.arc(x, y, r * 0.9, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    polygon(ctx, star_points(x, y, r, r * 0.18, 4, -math.pi / 2))
    ctx.set_source_rgba(rgb[0], rgb[1], rgb[2], alpha)
    ctx.fill()


def gold_gradient(x0, y0, x1, y1, alpha=1.0):
    rim, dark = PALETTE["rim"], PALETTE["rim_dark"]
    g = cairo.LinearGradient(x0, y0, x1, y1)
    g.add_color_stop_rgba(0.0, *lighten(rim, 0.55), alpha)
    g.add_color_stop_rgba(0.35, *rim, alpha)
    g.add_color_stop_rgba(0.65, *dark, alpha)
    g.add_color_stop_rgba(1.0, *rim, alpha)
    return g


def soften_surface(s, radius, edge=False):
    """Blurs every premultiplied channel alike, which softens edges without dark fringes."""
    arr = to_bgra(s).astype(np.float64)
    out = np.stack([blur_alpha(arr[:, :, c], radius, edge) for c in range(4)], axis=2)
    return from_bgra(np.clip(np.round(out), 0, 255).astype(np.uint8))
