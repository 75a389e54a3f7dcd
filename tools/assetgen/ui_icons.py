"""Button icons: each builds its white shapes around (0, 0) for a button body of radius s."""
import math

import cairo

from ui_draw import rounded_rect

TAU = 2 * math.pi


def _clear(ctx):
    ctx.set_operator(cairo.OPERATOR_CLEAR)


def _over(ctx):
    ctx.set_operator(cairo.OPERATOR_OVER)


def _poly(ctx, pts, s):
    ctx.move_to(pts[0][0] * s, pts[0][1] * s)
    for x, y in pts[1:]:
        ctx.line_to(x * s, y * s)
    ctx.close_path()


def _fill_rounded(ctx, pts, s, w):
    """A polygon with rounded corners: filled, then stroked with round joins."""
    _poly(ctx, pts, s)
    ctx.set_line_width(w * s)
    ctx.fill_preserve()
    ctx.stroke()


def play(ctx, s):
    _fill_rounded(ctx, [(-0.26, -0.44), (-0.26, 0.44), (0.48, 0.0)], s, 0.14)


def next_(ctx, s):
    ctx.set_line_width(0.17 * s)
    for dx in (-0.2, 0.2):
        ctx.move_to((dx - 0.16) * s, -0.38 * s)
        ctx.line_to((dx + 0.18) * s, 0)
        ctx.line_to((dx - 0.16) * s, 0.38 * s)
        ctx.stroke()


def arrow(direction):
    def draw(ctx, s):
        ctx.save()
        ctx.scale(direction, 1)
        _fill_rounded(ctx, [(0.48, 0.0), (0.02, -0.42), (0.02, 0.42)], s, 0.1)
        ctx.rectangle(-0.46 * s, -0.15 * s, 0.55 * s, 0.3 * s)
        ctx.fill_preserve()
        ctx.set_line_width(0.08 * s)
        ctx.stroke()
        ctx.restore()

    return draw


def cross(ctx, s):
    ctx.set_line_width(0.21 * s)
    k = 0.33
    ctx.move_to(-k * s, -k * s)
    ctx.line_to(k * s, k * s)
    ctx.move_to(k * s, -k * s)
    ctx.line_to(-k * s, k * s)
    ctx.stroke()


def check(ctx, s):
    ctx.set_line_width(0.21 * s)
    ctx.move_to(-0.4 * s, 0.02 * s)
    ctx.line_to(-0.12 * s, 0.3 * s)
    ctx.line_to(0.42 * s, -0.3 * s)
    ctx.stroke()


def menu(ctx, s):
    ctx.set_line_width(0.15 * s)
    for y in (-0.3, 0.0, 0.3):
        ctx.move_to(-0.38 * s, y * s)
        ctx.line_to(0.38 * s, y * s)
    ctx.stroke()


def replay(ctx, s):
    r, w = 0.4 * s, 0.15 * s
    gap = -math.pi / 4
    a0, a1 = gap + 0.55, gap - 0.75 + TAU
    ctx.set_line_width(w)
    ctx.arc(0, 0, r, a0, a1)
    ctx.stroke()
    px, py = r * math.cos(a1), r * math.sin(a1)
    dx, dy = -math.sin(a1), math.cos(a1)  # direction of travel at the arrow's end
    nx, ny = math.cos(a1), math.sin(a1)
    h = 0.25 * s
    ctx.move_to(px + dx * h * 1.05, py + dy * h * 1.05)
    ctx.line_to(px + nx * h - dx * h * 0.15, py + ny * h - dy * h * 0.15)
    ctx.line_to(px - nx * h - dx * h * 0.15, py - ny * h - dy * h * 0.15)
    ctx.close_path()
    ctx.set_line_width(0.07 * s)
    ctx.fill_preserve()
    ctx.stroke()


def gear(ctx, s):
    teeth, ro, ri = 8, 0.55 * s, 0.4 * s
    step = TAU / teeth
    ctx.new_path()
    for i in range(teeth):
        a = i * step - math.pi / 2
        for ang, rad in ((a - step * 0.3, ri), (a - step * 0.17, ro), (a + step * 0.17, ro), (a + step * 0.3, ri)):
            ctx.line_to(rad * math.cos(ang), rad * math.sin(ang))
    ctx.close_path()
    ctx.set_line_width(0.05 * s)
    ctx.fill_preserve()
    ctx.stroke()
    _clear(ctx)
    ctx.arc(0, 0, 0.18 * s, 0, TAU)
    ctx.fill()
    _over(ctx)


def trophy(ctx, s):
    # handles first, so the cup covers their inner ends
    ctx.set_line_width(0.08 * s)
    for side in (-1, 1):
        ctx.new_sub_path()
        ctx.arc(side * 0.3 * s, -0.22 * s, 0.15 * s, 0, TAU)
        ctx.stroke()
    ctx.move_to(-0.34 * s, -0.46 * s)
    ctx.line_to(0.34 * s, -0.46 * s)
    ctx.curve_to(0.34 * s, -0.02 * s, 0.18 * s, 0.1 * s, 0.07 * s, 0.12 * s)
    ctx.line_to(0.07 * s, 0.28 * s)
    ctx.line_to(-0.07 * s, 0.28 * s)
    ctx.line_to(-0.07 * s, 0.12 * s)
    ctx.curve_to(-0.18 * s, 0.1 * s, -0.34 * s, -0.02 * s, -0.34 * s, -0.46 * s)
    ctx.close_path()
    ctx.fill()
    ctx.move_to(-0.26 * s, 0.46 * s)
    ctx.line_to(0.26 * s, 0.46 * s)
    ctx.line_to(0.2 * s, 0.28 * s)
    ctx.line_to(-0.2 * s, 0.28 * s)
    ctx.close_path()
    ctx.set_line_width(0.06 * s)
    ctx.fill_preserve()
    ctx.stroke()
    _clear(ctx)
    star_path(ctx, 0, -0.2 * s, 0.14 * s)
    ctx.fill()
    _over(ctx)


def star_path(ctx, cx, cy, r, inner=0.45, points=5):
    for k in range(points * 2):
        rad = r if k % 2 == 0 else r * inner
        a = -math.pi / 2 + k * math.pi / points
        ctx.line_to(cx + rad * math.cos(a), cy + rad * math.sin(a))
    ctx.close_path()


def info(ctx, s):
    ctx.arc(0, -0.36 * s, 0.12 * s, 0, TAU)
    ctx.fill()
    ctx.set_line_width(0.2 * s)
    ctx.move_to(0, -0.1 * s)
    ctx.line_to(0, 0.4 * s)
    ctx.stroke()
    ctx.set_line_width(0.1 * s)
    ctx.move_to(-0.15 * s, -0.1 * s)
    ctx.line_to(0.02 * s, -0.1 * s)
    ctx.move_to(-0.16 * s, 0.45 * s)
    ctx.line_to(0.16 * s, 0.45 * s)
    ctx.stroke()


def _cloud(ctx, s, dy=0.0):
    for cx, cy, r in ((-0.3, 0.06, 0.24), (0.03, -0.12, 0.34), (0.33, 0.08, 0.22)):
        ctx.new_sub_path()
        ctx.arc(cx * s, (cy + dy) * s, r * s, 0, TAU)
    ctx.fill()
    ctx.rectangle(-0.3 * s, (0.0 + dy) * s, 0.63 * s, 0.3 * s)
    ctx.fill()


def _up_arrow(ctx, s, grow=0.0):
    g = grow
    ctx.move_to(0, (-0.2 - g) * s)
    ctx.line_to((0.21 + g) * s, (0.06 + g * 0.4) * s)
    ctx.line_to((0.075 + g) * s, (0.06 + g * 0.4) * s)
    ctx.line_to((0.075 + g) * s, (0.52 + g) * s)
    ctx.line_to((-0.075 - g) * s, (0.52 + g) * s)
    ctx.line_to((-0.075 - g) * s, (0.06 + g * 0.4) * s)
    ctx.line_to((-0.21 - g) * s, (0.06 + g * 0.4) * s)
    ctx.close_path()


def upload(ctx, s):
    _cloud(ctx, s, dy=-0.08)
    _clear(ctx)
    _up_arrow(ctx, s, grow=0.07)
    ctx.fill()
    _over(ctx)
    _up_arrow(ctx, s)
    ctx.set_line_width(0.05 * s)
    ctx.fill_preserve()
    ctx.stroke()


def heart_path(ctx, cx, cy, r):
    ctx.move_to(cx, cy + r * 0.9)
    ctx.curve_to(cx - r * 1.5, cy - r * 0.1, cx - r * 0.75, cy - r * 1.25, cx, cy - r * 0.45)
    ctx.curve_to(cx + r * 0.75, cy - r * 1.25, cx + r * 1.5, cy - r * 0.1, cx, cy + r * 0.9)
    ctx.close_path()


def social(ctx, s):
    """A speech bubble holding a heart: share the game with friends."""
    ctx.save()
    ctx.translate(0, -0.06 * s)
    ctx.scale(0.5 * s, 0.4 * s)
    ctx.arc(0, 0, 1, 0, TAU)
    ctx.restore()
    ctx.fill()
    ctx.move_to(-0.3 * s, 0.15 * s)
    ctx.line_to(-0.36 * s, 0.5 * s)
    ctx.line_to(-0.02 * s, 0.28 * s)
    ctx.close_path()
    ctx.set_line_width(0.05 * s)
    ctx.fill_preserve()
    ctx.stroke()
    _clear(ctx)
    heart_path(ctx, 0, -0.06 * s, 0.22 * s)
    ctx.fill()
    _over(ctx)


def padlock(ctx, s):
    ctx.set_line_width(0.13 * s)
    ctx.arc(0, -0.14 * s, 0.24 * s, math.pi, TAU)
    ctx.line_to(0.24 * s, 0.02 * s)
    ctx.move_to(-0.24 * s, 0.02 * s)
    ctx.line_to(-0.24 * s, -0.14 * s)
    ctx.stroke()
    rounded_rect(ctx, -0.42 * s, -0.02 * s, 0.84 * s, 0.6 * s, 0.1 * s)
    ctx.fill()
    _clear(ctx)
    ctx.arc(0, 0.2 * s, 0.08 * s, 0, TAU)
    ctx.fill()
    ctx.move_to(-0.045 * s, 0.22 * s)
    ctx.line_to(0.045 * s, 0.22 * s)
    ctx.line_to(0.06 * s, 0.42 * s)
    ctx.line_to(-0.06 * s, 0.42 * s)
    ctx.close_path()
    ctx.fill()
    _over(ctx)


def eye(ctx, s):
    """Watch a kept play: an open eye."""
    ctx.move_to(-0.5 * s, 0)
    ctx.curve_to(-0.22 * s, -0.42 * s, 0.22 * s, -0.42 * s, 0.5 * s, 0)
    ctx.curve_to(0.22 * s, 0.42 * s, -0.22 * s, 0.42 * s, -0.5 * s, 0)
    ctx.close_path()
    ctx.set_line_width(0.06 * s)
    ctx.fill_preserve()
    ctx.stroke()
    _clear(ctx)
    ctx.arc(0, 0, 0.2 * s, 0, TAU)
    ctx.fill()
    _over(ctx)
    ctx.arc(0, 0, 0.11 * s, 0, TAU)
    ctx.fill()


def pause(ctx, s):
    for x in (-0.2, 0.2):
        rounded_rect(ctx, (x - 0.1) * s, -0.36 * s, 0.2 * s, 0.72 * s, 0.06 * s)
        ctx.fill()


def speed(factor):
    """The speed a replay runs at, written out: "1×", "2×", "4×"."""

    def draw(ctx, s):
        ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        opts = cairo.FontOptions()
        opts.set_hint_style(cairo.HINT_STYLE_NONE)
        opts.set_hint_metrics(cairo.HINT_METRICS_OFF)
        ctx.set_font_options(opts)
        digit, times = str(factor), "\u00d7"
        ctx.set_font_size(0.9 * s)
        dx = ctx.text_extents(digit)
        ctx.set_font_size(0.75 * s)
        tx = ctx.text_extents(times)
        gap = 0.04 * s
        left = -(dx.width + gap + tx.width) / 2
        base = dx.height / 2  # the digit stands centred; the sign sits on its baseline
        ctx.set_font_size(0.9 * s)
        ctx.move_to(left - dx.x_bearing, base)
        ctx.text_path(digit)
        ctx.set_font_size(0.75 * s)
        ctx.move_to(left + dx.width + gap - tx.x_bearing, base - tx.y_bearing - tx.height)
        ctx.text_path(times)
        ctx.set_line_width(0.05 * s)
        ctx.fill_preserve()
        ctx.stroke()

    return draw
