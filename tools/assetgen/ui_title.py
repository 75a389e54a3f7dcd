"""The title picture (the game's name in glossy jewel-coloured letters) and the splash image built around it."""
import math

import cairo

from common import PALETTE, rng, save_cairo_surface
from ui_draw import (INK, TAU, blur_surface, gold_fill, jewel, new_canvas, shade, soft_shadow, sparkle, tint,
                     vgrad)

NAME = "Gemfall"
TITLE_W, TITLE_H = 722, 310
# letter colours cycle through the jewels, so the name reads as a row of gems
LETTER_KINDS = (1, 4, 2, 3, 5, 1, 4)


def _font(ctx, size):
    ctx.select_font_face("Comfortaa", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    opts = cairo.FontOptions()
    opts.set_hint_style(cairo.HINT_STYLE_NONE)
    opts.set_hint_metrics(cairo.HINT_METRICS_OFF)
    opts.set_antialias(cairo.ANTIALIAS_GRAY)
    ctx.set_font_options(opts)
    ctx.set_font_size(size)


def _layout(ctx):
    """Places each letter: the name on a gentle upward arch, each letter tilted along it, with tight tracking."""
    size = 168.0
    _font(ctx, size)
    tracking = -0.045 * size
    advances = [ctx.text_extents(ch).x_advance for ch in NAME]
    total = sum(advances) + tracking * (len(NAME) - 1)
    ext = ctx.text_extents(NAME)
    x = (TITLE_W - total) / 2
    base = TITLE_H / 2 + (-ext.y_bearing) / 2 + 4
    letters = []
    for ch, adv, kind in zip(NAME, advances, LETTER_KINDS):
        cx = x + adv / 2
        u = (cx - TITLE_W / 2) / (TITLE_W / 2)
        lift = 16 * (1 - u * u)
        tilt = -0.16 * u
        letters.append((ch, x, base - lift, cx, tilt, kind))
        x += adv + tracking
    return letters


def _letter_path(ctx, letter):
    ch, x, y, cx, tilt, _ = letter
    ctx.save()
    ctx.translate(cx, y - 60)
    ctx.rotate(tilt)
    ctx.translate(-cx, -(y - 60))
    ctx.move_to(x, y)
    ctx.text_path(ch)
    ctx.restore()


def _all_letters(ctx, letters):
    for letter in letters:
        _letter_path(ctx, letter)


def draw_title(ctx):
    """Draws the title in a TITLE_W x TITLE_H box at the context's current transform."""
    _font(ctx, 168)
    letters = _layout(ctx)
    _font(ctx, 168)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)

    def silhouette(c):
        _font(c, 168)
        _all_letters(c, letters)
        c.set_line_join(cairo.LINE_JOIN_ROUND)
        c.set_line_width(34)
        c.stroke_preserve()
        c.fill()

    soft_shadow(ctx, lambda c: (_font(c, 168), _all_letters(c, letters)), blur=10, dy=10, alpha=0.55,
                paint_fn=silhouette)
    # thick dark contour, then a golden band, then each letter in its jewel colour
    _all_letters(ctx, letters)
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(30)
    ctx.stroke()
    _all_letters(ctx, letters)
    ctx.set_source(gold_fill(60, 250))
    ctx.set_line_width(17)
    ctx.stroke()
    _all_letters(ctx, letters)
    ctx.set_source_rgba(*shade(PALETTE["rim_dark"], 0.8), 1)
    ctx.set_line_width(5)
    ctx.stroke()
    for letter in letters:
        color = PALETTE["jewel_%d" % letter[5]]
        top, bottom = letter[2] - 130, letter[2] + 4
        _letter_path(ctx, letter)
        ctx.set_source(vgrad(top, bottom, [(0, tint(color, 0.65)), (0.45, color), (1, shade(color, 0.55))]))
        ctx.fill()
        # gloss over the upper half of the letter
        ctx.save()
        _letter_path(ctx, letter)
        ctx.clip()
        ctx.translate(letter[3], top + 18)
        ctx.scale(110, 62)
        ctx.arc(0, 0, 1, 0, TAU)
        ctx.restore()
        ctx.save()
        _letter_path(ctx, letter)
        ctx.clip()
        ctx.set_source(vgrad(top, top + 80, [(0, (1, 1, 1, 0.75)), (1, (1, 1, 1, 0.08))]))
        ctx.fill()
        ctx.restore()
    # jewels and glints around the name
    for x, y, r, kind, ang in ((70, 74, 30, 1, 0.0), (652, 62, 28, 5, 0.2), (300, 42, 22, 3, 0.0),
                               (470, 270, 22, 2, 0.25), (190, 272, 20, 4, -0.15)):
        jewel(ctx, x, y, r, kind, angle=ang)
    for x, y, r in ((112, 42, 13), (600, 100, 11), (350, 255, 12), (690, 210, 14), (30, 205, 10), (420, 50, 9)):
        sparkle(ctx, x, y, r)


def titlegame():
    surface, ctx = new_canvas(TITLE_W, TITLE_H)
    draw_title(ctx)
    save_cairo_surface(surface, "images/titlegame.png")


def _cloud(ctx, cx, cy, w, r):
    """One soft cloud: a row of puffs with a flat-ish base, shaded below."""
    puffs = []
    n = max(3, int(w / (r * 0.9)))
    for i in range(n):
        u = i / (n - 1)
        px = cx - w / 2 + w * u
        pr = r * (0.65 + 0.55 * math.sin(math.pi * u))
        puffs.append((px, cy - pr * 0.35, pr))
    for px, py, pr in puffs:
        ctx.new_sub_path()
        ctx.arc(px, py, pr, 0, TAU)
    ctx.rectangle(cx - w / 2, cy - r * 0.3, w, r * 0.6)
    ctx.set_source(vgrad(cy - r * 1.3, cy + r * 0.5, [(0, PALETTE["cloud"]), (0.7, PALETTE["cloud"]),
                                                    (1, PALETTE["cloud_shade"])]))
    ctx.fill()


def splash():
    """The launch image: sky, clouds, a glow behind the title and falling jewels. Only the name as words."""
    w, h = 2560, 1440
    surface, ctx = new_canvas(w, h)
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(vgrad(0, h, [(0, PALETTE["sky_top"]), (1, PALETTE["sky_bottom"])]))
    ctx.fill()
    # sun glow behind the title
    g = cairo.RadialGradient(w / 2, h * 0.42, 50, w / 2, h * 0.42, 1100)
    g.add_color_stop_rgba(0, 1, 1, 0.92, 0.75)
    g.add_color_stop_rgba(0.4, 1, 1, 0.92, 0.25)
    g.add_color_stop_rgba(1, 1, 1, 0.92, 0)
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(g)
    ctx.fill()
    r = rng("Default-Landscape@2x")
    clouds, cctx = new_canvas(w, h)
    for cx, cy, cw, cr in ((300, 250, 620, 120), (2250, 210, 700, 130), (640, 1200, 900, 150),
                           (2000, 1230, 1000, 160), (1300, 1390, 1200, 150), (-40, 820, 500, 120),
                           (2620, 760, 560, 120)):
        _cloud(cctx, cx + r.uniform(-20, 20), cy + r.uniform(-15, 15), cw, cr)
    blur_surface(clouds, 4)
    ctx.set_source_surface(clouds, 0, 0)
    ctx.paint_with_alpha(0.95)
    # jewels falling around the title, larger ones nearer
    placed = []
    while len(placed) < 22:
        x, y = r.uniform(120, w - 120), r.uniform(220, h - 120)
        if abs(x - w / 2) < 820 and abs(y - h * 0.44) < 360:
            continue  # keep the title clear
        size = r.uniform(38, 92)
        if any(math.hypot(x - px, y - py) < (size + ps) * 1.25 for px, py, ps in placed):
            continue
        placed.append((x, y, size))
    for i, (x, y, size) in enumerate(sorted(placed, key=lambda p: p[2])):
        kind = i % 5 + 1
        # a fading trail above each jewel says it is falling
        tail = size * 3.4
        streak = cairo.LinearGradient(x, y - tail, x, y)
        streak.add_color_stop_rgba(0, 1, 1, 1, 0)
        streak.add_color_stop_rgba(1, 1, 1, 1, 0.38)
        ctx.move_to(x - size * 0.55, y)
        ctx.curve_to(x - size * 0.5, y - tail * 0.4, x - size * 0.08, y - tail * 0.8, x, y - tail)
        ctx.curve_to(x + size * 0.08, y - tail * 0.8, x + size * 0.5, y - tail * 0.4, x + size * 0.55, y)
        ctx.close_path()
        ctx.set_source(streak)
        ctx.fill()
        jewel(ctx, x, y, size, kind, angle=r.uniform(-0.3, 0.3))
    ctx.save()
    scale = 2.2
    ctx.translate(w / 2 - TITLE_W * scale / 2, h * 0.44 - TITLE_H * scale / 2)
    ctx.scale(scale, scale)
    draw_title(ctx)
    ctx.restore()
    save_cairo_surface(surface, "Default-Landscape@2x.png")
