"""Drawing kit of the interface pictures: soft shadows, golden-rimmed panels, candy buttons and small jewels."""
import math

import cairo
import numpy as np

from common import PALETTE, rounded_rect

TAU = 2 * math.pi


def shade(c, f):
    """The colour c darkened (f < 1) towards black."""
    return tuple(v * f for v in c)


def tint(c, f):
    """The colour c lightened towards white by the fraction f."""
    return tuple(v + (1 - v) * f for v in c)


def new_canvas(w, h):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    return surface, ctx


def _view(surface):
    surface.flush()
    h, stride = surface.get_height(), surface.get_stride()
    return np.ndarray((h, stride // 4, 4), dtype=np.uint8, buffer=surface.get_data())[:, : surface.get_width()]


def _box(a, r, axis):
    """Box filter of radius r along an axis; outside the picture counts as transparent."""
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a, pad), axis=axis)
    n = a.shape[axis]
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * r + 1)


def blur_surface(surface, radius):
    """Blurs a premultiplied surface in place with three box passes (close to a gaussian)."""
    r = max(1, int(round(radius / 1.7)))
    view = _view(surface)
    a = view.astype(np.float32)
    for _ in range(3):
        a = _box(_box(a, r, 0), r, 1)
    view[:] = np.clip(np.rint(a), 0, 255).astype(np.uint8)
    surface.mark_dirty()


def soft_shadow(ctx, path_fn, blur, alpha=0.45, dx=0.0, dy=0.0, color=(0.03, 0.03, 0.12), paint_fn=None):
    """Paints a blurred silhouette of path_fn (a function that builds a path on a context) under what follows.
    With paint_fn, that function draws the silhouette itself (for stroked shapes)."""
    ctx.save()
    ctx.new_path()
    ctx.translate(dx, dy)
    path_fn(ctx)
    x0, y0, x1, y1 = ctx.fill_extents() if paint_fn is None else ctx.stroke_extents()
    corners = [ctx.user_to_device(x, y) for x in (x0, x1) for y in (y0, y1)]
    ctx.new_path()
    ctx.restore()
    target = ctx.get_target()
    m = int(math.ceil(blur * 2.5)) + 40
    bx0 = max(0, int(math.floor(min(c[0] for c in corners))) - m)
    by0 = max(0, int(math.floor(min(c[1] for c in corners))) - m)
    bx1 = min(target.get_width(), int(math.ceil(max(c[0] for c in corners))) + m)
    by1 = min(target.get_height(), int(math.ceil(max(c[1] for c in corners))) + m)
    if bx1 <= bx0 or by1 <= by0:
        return
    layer, lctx = new_canvas(bx1 - bx0, by1 - by0)
    lctx.translate(-bx0, -by0)
    lctx.transform(ctx.get_matrix())
    lctx.translate(dx, dy)
    lctx.set_source_rgba(*color, alpha)
    if paint_fn is None:
        path_fn(lctx)
        lctx.fill()
    else:
        paint_fn(lctx)
    blur_surface(layer, blur)
    ctx.save()
    ctx.identity_matrix()
    ctx.set_source_surface(layer, bx0, by0)
    ctx.paint()
    ctx.restore()


def vgrad(y0, y1, stops):
    """A vertical linear gradient from a list of (offset, (r, g, b[, a]))."""
    g = cairo.LinearGradient(0, y0, 0, y1)
    for off, c in stops:
        g.add_color_stop_rgba(off, *(tuple(c) + (1.0,))[:4])
    return g


GOLD_LIGHT = (1.00, 0.93, 0.62)
GOLD = PALETTE["rim"]
GOLD_DARK = PALETTE["rim_dark"]
INK = (0.08, 0.08, 0.24)  # the darkest indigo: outlines and wells
WELL = (0.07, 0.08, 0.23)


def gold_fill(y0, y1):
    return vgrad(y0, y1, [(0, GOLD_LIGHT), (0.45, GOLD), (1, GOLD_DARK)])


def panel(ctx, x, y, w, h, r, rim=10, shadow=True, body=None, body_light=None):
    """A framed panel: soft drop shadow, golden rim with a bevel, deep indigo body with a soft top highlight."""
    body = body or PALETTE["panel"]
    body_light = body_light or PALETTE["panel_light"]
    if shadow:
        soft_shadow(ctx, lambda c: rounded_rect(c, x, y, w, h, r), blur=max(3, rim * 0.9), dy=rim * 0.45, alpha=0.5)
    rounded_rect(ctx, x, y, w, h, r)
    ctx.set_source(gold_fill(y, y + h))
    ctx.fill_preserve()
    ctx.set_source_rgba(*shade(GOLD_DARK, 0.7), 0.9)
    ctx.set_line_width(1.2)
    ctx.stroke()
    # a bright line along the rim's outer edge and a dark one along its inner edge give it a rounded bevel
    rounded_rect(ctx, x + 1, y + 1, w - 2, h - 2, r - 1)
    ctx.set_source(vgrad(y, y + h, [(0, (1, 1, 1, 0.75)), (0.5, (1, 1, 1, 0.15)), (1, (1, 1, 1, 0.05))]))
    ctx.set_line_width(max(1.2, rim * 0.18))
    ctx.stroke()
    ix, iy, iw, ih, ir = x + rim, y + rim, w - 2 * rim, h - 2 * rim, max(2, r - rim)
    rounded_rect(ctx, ix - 1.5, iy - 1.5, iw + 3, ih + 3, ir + 1.5)
    ctx.set_source_rgba(*GOLD_DARK, 1)
    ctx.fill()
    rounded_rect(ctx, ix, iy, iw, ih, ir)
    ctx.set_source(vgrad(iy, iy + ih, [(0, body_light), (0.55, body), (1, shade(body, 0.85))]))
    ctx.fill()
    # soft inner highlight on the upper part of the body, over a faint lattice that keeps big bodies from
    # looking flat
    ctx.save()
    rounded_rect(ctx, ix, iy, iw, ih, ir)
    ctx.clip()
    if min(iw, ih) > 150:
        step = 34
        for k in range(-int(ih / step) - 1, int(iw / step) + 2):
            ctx.move_to(ix + k * step, iy)
            ctx.line_to(ix + k * step + ih, iy + ih)
            ctx.move_to(ix + k * step, iy + ih)
            ctx.line_to(ix + k * step + ih, iy)
        ctx.set_source_rgba(1, 1, 1, 0.035)
        ctx.set_line_width(1.5)
        ctx.stroke()
    ctx.rectangle(ix, iy, iw, ih * 0.45)
    ctx.set_source(vgrad(iy, iy + ih * 0.45, [(0, (1, 1, 1, 0.16)), (1, (1, 1, 1, 0))]))
    ctx.fill()
    rounded_rect(ctx, ix + 1, iy + 1, iw - 2, ih - 2, ir)
    ctx.set_source_rgba(1, 1, 1, 0.18)
    ctx.set_line_width(1.5)
    ctx.stroke()
    ctx.restore()
    return ix, iy, iw, ih


def well(ctx, x, y, w, h, r, alpha=0.9):
    """A recessed dark area inside a panel (for text, lists or buttons): inner shadow on top, light lip below."""
    rounded_rect(ctx, x, y, w, h, r)
    ctx.set_source_rgba(*WELL, alpha)
    ctx.fill()
    ctx.save()
    rounded_rect(ctx, x, y, w, h, r)
    ctx.clip()
    ctx.set_line_width(6)
    rounded_rect(ctx, x - 2, y - 1, w + 4, h + 4, r + 2)
    ctx.set_source(vgrad(y, y + 16, [(0, (0, 0, 0, 0.5)), (1, (0, 0, 0, 0))]))
    ctx.stroke()
    ctx.restore()
    rounded_rect(ctx, x - 0.75, y - 0.75, w + 1.5, h + 1.5, r + 0.75)
    ctx.set_source(vgrad(y, y + h, [(0, (0, 0, 0, 0.35)), (0.6, (1, 1, 1, 0.04)), (1, (1, 1, 1, 0.28))]))
    ctx.set_line_width(1.5)
    ctx.stroke()


def title_band(ctx, cx, cy, w, h):
    """A plaque behind a dialog title: a dark indigo bar with a thin golden border and a gloss."""
    x, y, r = cx - w / 2, cy - h / 2, h / 2
    soft_shadow(ctx, lambda c: rounded_rect(c, x, y, w, h, r), blur=4, dy=3, alpha=0.45)
    rounded_rect(ctx, x, y, w, h, r)
    ctx.set_source(gold_fill(y, y + h))
    ctx.fill()
    rounded_rect(ctx, x + 3, y + 3, w - 6, h - 6, r - 3)
    ctx.set_source(vgrad(y, y + h, [(0, (0.22, 0.25, 0.55)), (0.5, (0.12, 0.13, 0.34)), (1, (0.09, 0.10, 0.28))]))
    ctx.fill()
    ctx.save()
    rounded_rect(ctx, x + 3, y + 3, w - 6, h - 6, r - 3)
    ctx.clip()
    ctx.rectangle(x, y, w, h * 0.45)
    ctx.set_source(vgrad(y, y + h * 0.45, [(0, (1, 1, 1, 0.22)), (1, (1, 1, 1, 0.02))]))
    ctx.fill()
    ctx.restore()


# ---- candy buttons -------------------------------------------------------------------------------------------


def draw_icon(ctx, icon, cx, cy, s):
    """Draws an icon in white with a soft dark under-layer. An icon builds its shapes around (0, 0) at scale s
    with the context's source; it may punch holes with OPERATOR_CLEAR inside its own group."""
    for color, alpha, oy in (((0.0, 0.0, 0.1), 0.35, s * 0.06), ((1, 1, 1), 1.0, 0)):
        ctx.save()
        ctx.push_group()
        ctx.translate(cx, cy + oy)
        ctx.set_source_rgb(*color)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        icon(ctx, s)
        ctx.pop_group_to_source()
        ctx.paint_with_alpha(alpha)
        ctx.restore()


def candy_button(ctx, cx, cy, R, color, icon=None):
    """A round glossy button of radius R centred at (cx, cy), with a white icon."""
    soft_shadow(ctx, lambda c: c.arc(cx, cy, R, 0, TAU), blur=max(2, R * 0.09), dy=R * 0.07, alpha=0.55)
    # outer ring: a darker shade of the colour, lit from above
    ctx.arc(cx, cy, R, 0, TAU)
    ctx.set_source(vgrad(cy - R, cy + R, [(0, tint(color, 0.55)), (0.5, shade(color, 0.78)), (1, shade(color, 0.45))]))
    ctx.fill()
    ctx.arc(cx, cy, R - 0.6, 0, TAU)
    ctx.set_source_rgba(*shade(color, 0.35), 0.8)
    ctx.set_line_width(1.2)
    ctx.stroke()
    r2 = R * 0.86
    g = cairo.RadialGradient(cx - 0.2 * r2, cy - 0.45 * r2, 0, cx, cy, r2 * 1.15)
    g.add_color_stop_rgb(0, *tint(color, 0.45))
    g.add_color_stop_rgb(0.55, *color)
    g.add_color_stop_rgb(1, *shade(color, 0.7))
    ctx.arc(cx, cy, r2, 0, TAU)
    ctx.set_source(g)
    ctx.fill()
    # light bounced into the bottom of the body
    ctx.save()
    ctx.arc(cx, cy, r2, 0, TAU)
    ctx.clip()
    ctx.arc(cx, cy + r2 * 1.35, r2 * 0.85, 0, TAU)
    ctx.set_source_rgba(*tint(color, 0.5), 0.35)
    ctx.fill()
    ctx.restore()
    # top gloss
    ctx.save()
    ctx.arc(cx, cy, r2 * 0.96, 0, TAU)
    ctx.clip()
    ctx.translate(cx, cy - r2 * 0.48)
    ctx.scale(r2 * 0.8, r2 * 0.5)
    ctx.arc(0, 0, 1, 0, TAU)
    ctx.restore()
    ctx.set_source(vgrad(cy - r2, cy - r2 * 0.05, [(0, (1, 1, 1, 0.65)), (1, (1, 1, 1, 0.04))]))
    ctx.fill()
    if icon:
        draw_icon(ctx, icon, cx, cy, r2)


def pill_button(ctx, x, y, w, h, color):
    """A wide candy button with no icon (a background for a text label)."""
    r = h / 2
    soft_shadow(ctx, lambda c: rounded_rect(c, x, y, w, h, r), blur=4, dy=3, alpha=0.5)
    rounded_rect(ctx, x, y, w, h, r)
    ctx.set_source(vgrad(y, y + h, [(0, tint(color, 0.55)), (0.5, shade(color, 0.78)), (1, shade(color, 0.45))]))
    ctx.fill()
    b = h * 0.08
    rounded_rect(ctx, x + b, y + b, w - 2 * b, h - 2 * b, r - b)
    ctx.set_source(vgrad(y + b, y + h - b, [(0, tint(color, 0.35)), (0.5, color), (1, shade(color, 0.72))]))
    ctx.fill()
    ctx.save()
    rounded_rect(ctx, x + b, y + b, w - 2 * b, h - 2 * b, r - b)
    ctx.clip()
    rounded_rect(ctx, x + b * 2.2, y + b * 1.4, w - 4.4 * b, (h - 2 * b) * 0.46, (h - 2 * b) * 0.23)
    ctx.set_source(vgrad(y + b, y + h * 0.5, [(0, (1, 1, 1, 0.6)), (1, (1, 1, 1, 0.06))]))
    ctx.fill()
    ctx.restore()


# ---- jewels ---------------------------------------------------------------------------------------------------

JEWEL_SHAPES = {1: "round", 2: "square", 3: "diamond", 4: "triangle", 5: "hexagon"}


def _jewel_points(shape, r):
    if shape == "square":
        k = r * 0.86
        return [(-k, -k), (k, -k), (k, k), (-k, k)]
    if shape == "diamond":
        return [(0, -r), (r * 0.8, 0), (0, r), (-r * 0.8, 0)]
    if shape == "triangle":
        return [(0, -r), (r * 0.95, r * 0.72), (-r * 0.95, r * 0.72)]
    if shape == "hexagon":
        return [(r * math.cos(a), r * math.sin(a)) for a in [math.pi / 6 + k * math.pi / 3 for k in range(6)]]
    return [(r * math.cos(a), r * math.sin(a)) for a in [k * TAU / 12 for k in range(12)]]


def jewel(ctx, cx, cy, r, kind, angle=0.0, shadow=True):
    """A glossy faceted jewel of colour kind (1..5), each colour with its own shape."""
    color = PALETTE["jewel_%d" % kind]
    shape = JEWEL_SHAPES[kind]
    pts = _jewel_points(shape, r)

    def outline(c, scale=1.0):
        c.save()
        c.translate(cx, cy)
        c.rotate(angle)
        if shape == "round":
            c.arc(0, 0, r * scale, 0, TAU)
        else:
            c.move_to(pts[0][0] * scale, pts[0][1] * scale)
            for px, py in pts[1:]:
                c.line_to(px * scale, py * scale)
            c.close_path()
        c.restore()

    if shadow:
        soft_shadow(ctx, outline, blur=max(2, r * 0.15), dy=r * 0.12, alpha=0.45)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    outline(ctx)
    ctx.set_source_rgb(*shade(color, 0.45))
    ctx.set_line_width(max(1.0, r * 0.12))
    ctx.stroke_preserve()
    g = cairo.RadialGradient(cx - r * 0.3, cy - r * 0.4, r * 0.05, cx, cy, r * 1.1)
    g.add_color_stop_rgb(0, *tint(color, 0.6))
    g.add_color_stop_rgb(0.5, *color)
    g.add_color_stop_rgb(1, *shade(color, 0.6))
    ctx.set_source(g)
    ctx.fill()
    # facets: a table in the middle joined to the outline, alternate facets lit and shaded
    table = 0.5
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(angle)
    ring = pts if shape != "round" else [(r * math.cos(k * TAU / 8), r * math.sin(k * TAU / 8)) for k in range(8)]
    n = len(ring)
    for i in range(n):
        (ax, ay), (bx, by) = ring[i], ring[(i + 1) % n]
        ctx.move_to(ax, ay)
        ctx.line_to(bx, by)
        ctx.line_to(bx * table, by * table)
        ctx.line_to(ax * table, ay * table)
        ctx.close_path()
        my = (ay + by) / 2
        if my < -r * 0.1:
            ctx.set_source_rgba(1, 1, 1, 0.28)
        elif my > r * 0.1:
            ctx.set_source_rgba(0, 0, 0, 0.18)
        else:
            ctx.set_source_rgba(1, 1, 1, 0.1)
        if shape == "round":
            ctx.save()
            ctx.arc(0, 0, r, 0, TAU)
            ctx.clip()
            ctx.fill()
            ctx.restore()
        else:
            ctx.fill()
    ctx.move_to(ring[0][0] * table, ring[0][1] * table)
    for px, py in ring[1:]:
        ctx.line_to(px * table, py * table)
    ctx.close_path()
    ctx.set_source_rgba(*tint(color, 0.35), 0.9)
    ctx.fill()
    ctx.restore()
    # a sharp glint
    sparkle(ctx, cx - r * 0.3, cy - r * 0.35, r * 0.35, 0.95)


def sparkle(ctx, cx, cy, r, alpha=1.0):
    """A four-pointed white glint."""
    ctx.save()
    ctx.translate(cx, cy)
    ctx.move_to(0, -r)
    for k in range(4):
        a = -math.pi / 2 + k * math.pi / 2
        ctx.curve_to(0, 0, 0, 0, r * math.cos(a + math.pi / 2), r * math.sin(a + math.pi / 2))
    ctx.close_path()
    ctx.set_source_rgba(1, 1, 1, alpha)
    ctx.fill()
    g = cairo.RadialGradient(0, 0, 0, 0, 0, r * 0.45)
    g.add_color_stop_rgba(0, 1, 1, 1, alpha)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.arc(0, 0, r * 0.45, 0, TAU)
    ctx.set_source(g)
    ctx.fill()
    ctx.restore()
