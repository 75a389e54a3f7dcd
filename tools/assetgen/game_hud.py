"""The play screen's pictures: board, next-column window, completion bar, stars, press ring and particles."""
import math

import cairo

from common import PALETTE
from game_draw import (darken, gold_gradient, lighten, mix, polygon, rounded_polygon, rounded_rect, save,
                       shadow_surface, soften_surface, sparkle, star_points, surface)

GOLD = (1.0, 0.80, 0.20)
GOLD_DARK = (0.78, 0.42, 0.04)
GOLD_LIGHT = (1.0, 0.97, 0.70)
OUTLINE = (0.42, 0.20, 0.03)
# The mean colour of the twenty play skies where the board's well sits.
WELL_SKY = (153 / 255, 164 / 255, 189 / 255)


def shadowed(w, h, draw, dy=3, radius=3, opacity=0.5):
    shape, c = surface(w, h)
    draw(c)
    out, ctx = surface(w, h)
    ctx.set_source_surface(shadow_surface(shape, radius, opacity), 0, dy)
    ctx.paint()
    ctx.set_source_surface(shape, 0, 0)
    ctx.paint()
    return out


def board():
    """The board: a golden-rimmed indigo panel around a 9 x 9 well of 70-unit cells."""
    w, h = 708, 684
    wx, wy, ws = 39, 27, 630  # the well that the nine visible rows fill

    def draw(ctx):
        rounded_rect(ctx, 4, 2, w - 8, h - 9, 26)
        ctx.set_source(gold_gradient(0, 2, 0, h - 7))
        ctx.fill()
        rounded_rect(ctx, 11, 9, w - 22, h - 23, 20)
        g = cairo.LinearGradient(0, 9, 0, h - 14)
        g.add_color_stop_rgb(0, *PALETTE["panel_light"])
        g.add_color_stop_rgb(1, *PALETTE["panel"])
        ctx.set_source(g)
        ctx.fill()
        # A soft light along the top of the body.
        rounded_rect(ctx, 14, 12, w - 28, 40, 18)
        hg = cairo.LinearGradient(0, 12, 0, 52)
        hg.add_color_stop_rgba(0, 1, 1, 1, 0.22)
        hg.add_color_stop_rgba(1, 1, 1, 1, 0)
        ctx.set_source(hg)
        ctx.fill()
        # The well: darker, with the glow of a sky behind it mixed in. It is opaque, so the backdrop beneath
        # the board is never drawn: that is half a screen of pixels a frame that no player would see.
        ctx.set_operator(cairo.OPERATOR_SOURCE)
        rounded_rect(ctx, wx - 3, wy - 3, ws + 6, ws + 6, 12)
        ctx.set_source_rgb(*WELL_SKY)
        ctx.fill()
        ctx.set_operator(cairo.OPERATOR_OVER)
        rounded_rect(ctx, wx - 3, wy - 3, ws + 6, ws + 6, 12)
        ctx.set_source_rgba(*darken(PALETTE["panel"], 0.55), 0.92)
        ctx.fill()
        ctx.save()
        rounded_rect(ctx, wx, wy, ws, ws, 10)
        ctx.clip()
        ctx.set_source_rgb(*WELL_SKY)
        ctx.paint()
        ctx.set_source_rgba(*darken(PALETTE["panel"], 0.35), 0.80)
        ctx.paint()
        for row in range(9):
            for col in range(9):
                if (row + col) % 2 == 0:
                    ctx.rectangle(wx + col * 70, wy + row * 70, 70, 70)
        ctx.set_source_rgba(*PALETTE["panel_light"], 0.22)
        ctx.fill()
        ctx.set_line_width(1)
        ctx.set_source_rgba(0.6, 0.65, 1.0, 0.10)
        for k in range(1, 9):
            ctx.move_to(wx + k * 70 + 0.5, wy)
            ctx.line_to(wx + k * 70 + 0.5, wy + ws)
            ctx.move_to(wx, wy + k * 70 + 0.5)
            ctx.line_to(wx + ws, wy + k * 70 + 0.5)
        ctx.stroke()
        # Inner shadow at the top edge of the well, so it reads as sunk into the panel.
        sg = cairo.LinearGradient(0, wy, 0, wy + 24)
        sg.add_color_stop_rgba(0, 0, 0, 0.05, 0.45)
        sg.add_color_stop_rgba(1, 0, 0, 0.05, 0)
        ctx.rectangle(wx, wy, ws, 24)
        ctx.set_source(sg)
        ctx.fill()
        ctx.restore()
        rounded_rect(ctx, wx - 2, wy - 2, ws + 4, ws + 4, 11)
        ctx.set_line_width(2)
        ctx.set_source_rgba(*PALETTE["rim"], 0.85)
        ctx.stroke()
        rounded_rect(ctx, 4.5, 2.5, w - 9, h - 10, 26)
        ctx.set_line_width(1.2)
        ctx.set_source_rgb(*OUTLINE)
        ctx.stroke()
        rounded_rect(ctx, 7, 5, w - 14, h - 15, 23)
        ctx.set_line_width(1)
        ctx.set_source_rgba(1, 1, 0.85, 0.6)
        ctx.stroke()

    save(shadowed(w, h, draw, dy=2, radius=2, opacity=0.5), "images/board.png")


def framehit():
    """The next-column window: a plain back plate (the game tints it dark) and a golden front frame whose
    left half is smoked glass, so the column after next reads as waiting behind the next one."""
    w, h = 151, 240
    s, ctx = surface(w, h)
    rounded_rect(ctx, 0.5, 0.5, w - 1, h - 1, 18)
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, 1, 1, 1)
    g.add_color_stop_rgb(1, 0.85, 0.87, 0.95)
    ctx.set_source(g)
    ctx.fill()
    save(s, "images/framehit1.png")

    s, ctx = surface(w, h)
    divider = 60.5  # 15 units left of the window's centre: between the two columns
    ctx.save()
    rounded_rect(ctx, 4, 4, w - 8, h - 8, 15)
    ctx.clip()
    ctx.rectangle(0, 0, divider, h)
    gg = cairo.LinearGradient(0, 0, divider, 0)
    gg.add_color_stop_rgba(0, *PALETTE["panel"], 0.55)
    gg.add_color_stop_rgba(1, *PALETTE["panel"], 0.35)
    ctx.set_source(gg)
    ctx.fill()
    # Glass sheen across the top.
    tg = cairo.LinearGradient(0, 4, 0, 60)
    tg.add_color_stop_rgba(0, 1, 1, 1, 0.28)
    tg.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.rectangle(0, 0, w, 60)
    ctx.set_source(tg)
    ctx.fill()
    ctx.move_to(divider, 6)
    ctx.line_to(divider, h - 6)
    ctx.set_line_width(2)
    ctx.set_source_rgba(*PALETTE["rim"], 0.8)
    ctx.stroke()
    ctx.restore()
    rounded_rect(ctx, 3.5, 3.5, w - 7, h - 7, 16)
    ctx.set_line_width(7)
    ctx.set_source(gold_gradient(0, 0, 0, h))
    ctx.stroke()
    rounded_rect(ctx, 0.75, 0.75, w - 1.5, h - 1.5, 18)
    ctx.set_line_width(1.2)
    ctx.set_source_rgb(*OUTLINE)
    ctx.stroke()
    rounded_rect(ctx, 7.25, 7.25, w - 14.5, h - 14.5, 12)
    ctx.set_line_width(1)
    ctx.set_source_rgba(*OUTLINE, 0.8)
    ctx.stroke()
    save(s, "images/framehit2.png")


def capsule(ctx, x, y, w, h):
    rounded_rect(ctx, x, y, w, h, w / 2)


def completebar():
    """The completion gauge: a golden tube whose dark channel the fill rises in, the fill itself, and its mask."""
    w, h = 59, 372
    cx0, cy0, cw, ch = 15, 18, 27, 324  # the channel, where the fill stands

    def draw(ctx):
        capsule(ctx, 3, 2, w - 6, h - 10)
        g = cairo.LinearGradient(3, 0, w - 3, 0)
        g.add_color_stop_rgb(0, *GOLD_DARK)
        g.add_color_stop_rgb(0.3, *GOLD_LIGHT)
        g.add_color_stop_rgb(0.55, *GOLD)
        g.add_color_stop_rgb(1, *GOLD_DARK)
        ctx.set_source(g)
        ctx.fill_preserve()
        ctx.set_line_width(1.2)
        ctx.set_source_rgb(*OUTLINE)
        ctx.stroke()
        capsule(ctx, 8, 8, w - 16, h - 22)
        bg = cairo.LinearGradient(8, 0, w - 8, 0)
        bg.add_color_stop_rgb(0, *PALETTE["panel"])
        bg.add_color_stop_rgb(0.4, *PALETTE["panel_light"])
        bg.add_color_stop_rgb(1, *darken(PALETTE["panel"], 0.3))
        ctx.set_source(bg)
        ctx.fill()
        capsule(ctx, cx0 - 1.5, cy0 - 1.5, cw + 3, ch + 3)
        ctx.set_source_rgb(*darken(PALETTE["panel"], 0.7))
        ctx.fill()
        capsule(ctx, cx0, cy0, cw, ch)
        ig = cairo.LinearGradient(cx0, 0, cx0 + cw, 0)
        ig.add_color_stop_rgb(0, 0.03, 0.03, 0.12)
        ig.add_color_stop_rgb(0.5, 0.10, 0.11, 0.28)
        ig.add_color_stop_rgb(1, 0.03, 0.03, 0.12)
        ctx.set_source(ig)
        ctx.fill()
        # Quarter marks on the right of the tube.
        for k in range(1, 4):
            y = cy0 + ch * k / 4
            ctx.move_to(cx0 + cw + 3, y)
            ctx.line_to(cx0 + cw + 8, y)
        ctx.set_line_width(2)
        ctx.set_source_rgba(*PALETTE["rim"], 0.9)
        ctx.stroke()
        sparkle(ctx, 16, 16, 5, 0.8)

    save(shadowed(w, h, draw, dy=2, radius=2, opacity=0.5), "images/completebar1.png")

    s, ctx = surface(cw, ch)
    capsule(ctx, 0, 0, cw, ch)
    ctx.clip()
    g = cairo.LinearGradient(0, ch, 0, 0)
    for i, k in enumerate((5, 3, 2, 4, 1)):
        g.add_color_stop_rgb(i / 4, *PALETTE["jewel_%d" % k])
    ctx.rectangle(0, 0, cw, ch)
    ctx.set_source(g)
    ctx.fill()
    cg = cairo.LinearGradient(0, 0, cw, 0)
    cg.add_color_stop_rgba(0, 0, 0, 0, 0.30)
    cg.add_color_stop_rgba(0.28, 1, 1, 1, 0.50)
    cg.add_color_stop_rgba(0.42, 1, 1, 1, 0.0)
    cg.add_color_stop_rgba(1, 0, 0, 0, 0.35)
    ctx.rectangle(0, 0, cw, ch)
    ctx.set_source(cg)
    ctx.fill()
    # Faint bubbles rising in the fill.
    for i in range(9):
        y = 20 + i * 35 + (i * 13) % 17
        x = 8 + (i * 7) % 12
        ctx.arc(x, y, 1.6 + (i % 3) * 0.7, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 1, 0.45)
        ctx.fill()
    save(s, "images/completebar2.png")

    # The mask is the fill's own rectangle, opaque: the game slides it down to show less of the fill.
    s, ctx = surface(cw, ch)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    save(s, "images/mask_completebar.png")


def gold_star(ctx, cx, cy, R, tilt=0.0, empty=False):
    pts = star_points(cx, cy, R, R * 0.48, 5, -math.pi / 2 + tilt)
    if empty:
        rounded_polygon(ctx, pts, R * 0.08)
        ctx.set_source_rgba(*darken(PALETTE["panel"], 0.45), 0.75)
        ctx.fill_preserve()
        ctx.set_line_width(max(1.2, R * 0.07))
        ctx.set_source_rgba(*lighten(PALETTE["panel_light"], 0.35), 0.9)
        ctx.stroke()
        return
    ctx.save()
    rounded_polygon(ctx, pts, R * 0.08)
    ctx.clip()
    light = (-0.55, -0.83)
    for i in range(10):
        a, b = pts[i], pts[(i + 1) % 10]
        mx, my = (a[0] + b[0]) / 2 - cx, (a[1] + b[1]) / 2 - cy
        ln = math.hypot(mx, my) or 1
        # Each ray has two faces; the one facing the light is bright.
        bright = (mx * light[0] + my * light[1]) / ln
        col = mix(GOLD, GOLD_LIGHT, bright * 0.8) if bright > 0 else mix(GOLD, GOLD_DARK, -bright * 0.9)
        polygon(ctx, [(cx, cy), a, b])
        ctx.set_source_rgb(*col)
        ctx.fill()
    ctx.set_line_width(max(0.6, R * 0.02))
    ctx.set_source_rgba(1, 1, 0.9, 0.4)
    for p in pts:
        ctx.move_to(cx, cy)
        ctx.line_to(*p)
    ctx.stroke()
    gx, gy = cx - R * 0.22, cy - R * 0.3
    g = cairo.RadialGradient(gx, gy, 0, gx, gy, R * 0.5)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.55)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.arc(gx, gy, R * 0.5, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    ctx.restore()
    rounded_polygon(ctx, pts, R * 0.08)
    ctx.set_line_width(max(1.2, R * 0.055))
    ctx.set_source_rgb(*OUTLINE)
    ctx.stroke()
    sparkle(ctx, cx - R * 0.3, cy - R * 0.42, R * 0.2, 0.95)


def star_picture(rel, w, h, tilt=0.0, margin=6):
    R = min((w - 2 * margin) / 1.902, (h - 2 * margin - 2) / 1.809)
    cy = (h - 2 - 1.809 * R) / 2 + R
    save(shadowed(w, h, lambda c: gold_star(c, w / 2, cy, R, tilt), dy=2, radius=2, opacity=0.55), rel)


def stars():
    star_picture("images/star.png", 93, 97)
    star_picture("images/star1.png", 107, 111, tilt=-0.16, margin=8)
    star_picture("images/star2.png", 155, 150, margin=8)
    star_picture("images/star3.png", 107, 111, tilt=0.16, margin=8)
    # Best stars on a level tile: earned stars are gold, the rest are dark sockets.
    for k in range(4):
        def draw(c, k=k):
            for i, (x, y, R) in enumerate(((22, 23, 18.5), (64, 21, 20.5), (106, 23, 18.5))):
                gold_star(c, x, y, R, tilt=(-0.12, 0, 0.12)[i], empty=i >= k)
        save(shadowed(128, 43, draw, dy=1.5, radius=1, opacity=0.5), "images/star1_%d.png" % k)


def round_ring():
    """The press ring that grows from the cursor's tip: a bright ring with a soft glow either side."""
    s, ctx = surface(80, 80)
    ctx.arc(40, 40, 30, 0, 2 * math.pi)
    ctx.set_line_width(8)
    ctx.set_source_rgba(1, 0.95, 0.75, 0.6)
    ctx.stroke()
    s = soften_surface(s, 3)
    ctx = cairo.Context(s)
    ctx.arc(40, 40, 30, 0, 2 * math.pi)
    ctx.set_line_width(4)
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.stroke()
    save(s, "images/round.png")


def particles():
    s, ctx = surface(32, 32)
    g = cairo.RadialGradient(16, 16, 0, 16, 16, 16)
    g.add_color_stop_rgba(0, 1, 1, 1, 1)
    g.add_color_stop_rgba(0.15, 1, 1, 1, 0.85)
    g.add_color_stop_rgba(0.45, 1, 1, 1, 0.3)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.rectangle(0, 0, 32, 32)
    ctx.set_source(g)
    ctx.fill()
    save(s, "images/particle/spark.png")

    s, ctx = surface(32, 32)
    g = cairo.RadialGradient(16, 16.5, 0, 16, 16.5, 16)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.5)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.rectangle(0, 0, 32, 32)
    ctx.set_source(g)
    ctx.fill()
    rounded_polygon(ctx, star_points(16, 17, 13, 5.5), 1.2)
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill()
    save(s, "images/particle/star.png")

    s, ctx = surface(16, 16)
    g = cairo.RadialGradient(8, 8, 0, 8, 8, 7.5)
    g.add_color_stop_rgba(0, 1, 1, 1, 1)
    g.add_color_stop_rgba(0.5, 1, 1, 1, 0.7)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.rectangle(0, 0, 16, 16)
    ctx.set_source(g)
    ctx.fill()
    save(s, "images/particle/dot.png")

    s, ctx = surface(32, 32)
    g = cairo.RadialGradient(16, 16, 8, 16, 16, 14)
    g.add_color_stop_rgba(0, 1, 1, 1, 0.05)
    g.add_color_stop_rgba(0.8, 1, 1, 1, 0.35)
    g.add_color_stop_rgba(1, 1, 1, 1, 0)
    ctx.arc(16, 16, 14, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    ctx.arc(16, 16, 12.5, 0, 2 * math.pi)
    ctx.set_line_width(2)
    ctx.set_source_rgba(1, 1, 1, 0.95)
    ctx.stroke()
    ctx.arc(11.5, 11.5, 3.2, 0, 2 * math.pi)
    ctx.set_source_rgba(1, 1, 1, 0.9)
    ctx.fill()
    save(s, "images/particle/bubble.png")


def generate():
    board()
    framehit()
    completebar()
    stars()
    round_ring()
    particles()
