"""The jewels: five faceted colours with their own shapes, the clearing jewel, the colour bomb and the breaks."""
import math

import cairo

from common import PALETTE, rng
from game_draw import darken, lighten, mix, polygon, regular, rounded_polygon, save, shadow_surface, sparkle, surface

CELL = 70
LIGHT = (-0.55, -0.83)  # light comes from the top left

# Dark tones lean to a warmer or deeper hue so shaded facets stay rich instead of turning muddy.
DARK = {
    1: (0.45, 0.02, 0.10),
    2: (0.02, 0.33, 0.16),
    3: (0.05, 0.15, 0.55),
    4: (0.78, 0.38, 0.02),
    5: (0.30, 0.07, 0.50),
    6: (0.40, 0.55, 0.85),
}


def jewel_colour(kind):
    return PALETTE["jewel_%d" % kind] if kind <= 5 else (0.88, 0.96, 1.0)


def outline(kind, cx, cy, s):
    """Facet polygon and the clip path maker of each kind (shapes differ so colour is never the only cue)."""
    if kind == 1:
        pts = regular(cx, cy, 29.5 * s, 16, -math.pi / 2 + math.pi / 16)
        return pts, lambda c: c.arc(cx, cy, 29 * s, 0, 2 * math.pi)
    if kind == 2:
        h, k = 27 * s, 8 * s
        pts = [(cx - h + k, cy - h), (cx + h - k, cy - h), (cx + h, cy - h + k), (cx + h, cy + h - k),
               (cx + h - k, cy + h), (cx - h + k, cy + h), (cx - h, cy + h - k), (cx - h, cy - h + k)]
        return pts, lambda c: rounded_polygon(c, pts, 2.0 * s)
    if kind == 3:
        pts = [(cx, cy - 32 * s), (cx + 28 * s, cy), (cx, cy + 32 * s), (cx - 28 * s, cy)]
        return pts, lambda c: rounded_polygon(c, pts, 4.0 * s)
    if kind == 4:
        pts = [(cx, cy - 27 * s), (cx + 30.5 * s, cy + 26 * s), (cx - 30.5 * s, cy + 26 * s)]
        return pts, lambda c: rounded_polygon(c, pts, 6.0 * s)
    if kind == 5:
        pts = regular(cx, cy, 31 * s, 6, 0)
        return pts, lambda c: rounded_polygon(c, pts, 3.0 * s)
    pts = regular(cx, cy, 30.5 * s, 8, math.pi / 8)
    return pts, lambda c: rounded_polygon(c, pts, 3.0 * s)


def centroid(pts):
    return sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts)


def shade(kind, base, b, hue_at=None):
    """Colour of a facet facing the light by b in -1..1."""
    if hue_at is not None:  # the clearing jewel throws a faint rainbow across its facets
        h = hue_at % 1.0
        rainbow = tuple(0.5 + 0.5 * math.cos(2 * math.pi * (h - o)) for o in (0.0, 1 / 3, 2 / 3))
        base = mix(base, rainbow, 0.28)
    if b >= 0:
        return lighten(base, 0.55 * b)
    return mix(base, DARK[kind], min(1.0, -b * 0.9))


def draw_gem(ctx, kind, cx, cy, s=1.0):
    base = jewel_colour(kind)
    pts, clip = outline(kind, cx, cy, s)
    mcx, mcy = centroid(pts)
    if kind == 4:
        mcy += 3 * s
    rings = [1.0, 0.74, 0.47]
    shift = [(0, 0), (-0.8 * s, -1.2 * s), (-1.6 * s, -2.4 * s)]
    poly = [[(mcx + (p[0] - mcx) * r + d[0], mcy + (p[1] - mcy) * r + d[1]) for p in pts]
            for r, d in zip(rings, shift)]
    ctx.save()
    clip(ctx)
    ctx.clip()
    ctx.set_source_rgb(*base)
    ctx.paint()
    n = len(pts)
    for ring in range(2):
        outer, inner = poly[ring], poly[ring + 1]
        contrast = 1.0 if ring == 0 else 0.7
        for i in range(n):
            a, b = outer[i], outer[(i + 1) % n]
            c, d = inner[(i + 1) % n], inner[i]
            ex, ey = b[0] - a[0], b[1] - a[1]
            ln = math.hypot(ex, ey) or 1
            nx, ny = ey / ln, -ex / ln
            bright = (nx * LIGHT[0] + ny * LIGHT[1]) * contrast
            hue = (math.atan2(ny, nx) / (2 * math.pi)) if kind == 6 else None
            # Each facet is split in two so light catches it like a cut stone.
            polygon(ctx, [a, b, c])
            ctx.set_source_rgb(*shade(kind, base, bright + 0.12, hue))
            ctx.fill()
            polygon(ctx, [a, c, d])
            ctx.set_source_rgb(*shade(kind, base, bright - 0.12, hue))
            ctx.fill()
    table = poly[2]
    tx0, ty0 = min(p[0] for p in table), min(p[1] for p in table)
    tx1, ty1 = max(p[0] for p in table), max(p[1] for p in table)
    g = cairo.LinearGradient(tx0, ty0, tx1, ty1)
    g.add_color_stop_rgb(0, *lighten(base, 0.5))
    g.add_color_stop_rgb(0.55, *base)
    g.add_color_stop_rgb(1, *shade(kind, base, -0.35))
    polygon(ctx, table)
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.set_source_rgba(*lighten(base, 0.7), 0.6)
    ctx.set_line_width(0.8 * s)
    ctx.stroke()
    # Facet edges, faintly lit.
    ctx.set_line_width(0.6 * s)
    ctx.set_source_rgba(1, 1, 1, 0.22)
    for i in range(n):
        ctx.move_to(*poly[0][i])
        ctx.line_to(*poly[1][i])
        ctx.line_to(*poly[2][i])
    ctx.stroke()
    # Gloss across the upper left of the stone.
    ctx.save()
    gx, gy = mcx - 8 * s, mcy - 11 * s
    ctx.translate(gx, gy)
    ctx.rotate(-0.6)
    ctx.scale(15 * s, 8 * s)
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()
    gg = cairo.RadialGradient(gx, gy, 0, gx, gy, 15 * s)
    gg.add_color_stop_rgba(0, 1, 1, 1, 0.55)
    gg.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    ctx.set_source(gg)
    ctx.fill()
    ctx.restore()
    # Crisp outline and a bright inner rim on the lit side.
    clip(ctx)
    ctx.set_line_width(1.6 * s)
    ctx.set_source_rgba(*darken(DARK[kind], 0.35), 0.95)
    ctx.stroke()
    sparkle(ctx, mcx - 12 * s, mcy - 14 * s, 6.5 * s, 0.95)
    if kind == 6:
        bolt(ctx, mcx - 1.6 * s, mcy - 2.4 * s, s)


def bolt(ctx, cx, cy, s):
    """The golden lightning mark of the clearing jewel, which strikes every jewel of one colour."""
    pts = [(2, -14), (-8, 2), (-1, 2), (-4, 14), (8, -3), (1, -3), (5, -14)]
    pts = [(cx + x * s, cy + y * s) for x, y in pts]
    polygon(ctx, pts)
    g = cairo.LinearGradient(cx, cy - 14 * s, cx, cy + 14 * s)
    g.add_color_stop_rgb(0, 1.0, 0.97, 0.6)
    g.add_color_stop_rgb(0.5, *PALETTE["rim"])
    g.add_color_stop_rgb(1, 0.95, 0.55, 0.1)
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.set_line_width(1.4 * s)
    ctx.set_source_rgb(0.45, 0.22, 0.05)
    ctx.stroke()


GEM_SCALE = 0.97  # leaves room in the cell for the stone's soft shadow


def with_cell_shadow(shape):
    out, ctx = surface(shape.get_width(), shape.get_height())
    ctx.set_source_surface(shadow_surface(shape, 2, 0.55), 0, 1.5)
    ctx.paint()
    ctx.set_source_surface(shape, 0, 0)
    ctx.paint()
    return out


def gem_surface(kind, size, s=GEM_SCALE, shadow=True):
    shape, c = surface(size, size)
    draw_gem(c, kind, size / 2, size / 2, s)
    return with_cell_shadow(shape) if shadow else shape


def jewelry_sheet():
    out, ctx = surface(210, 140)
    for k in range(6):
        ctx.set_source_surface(gem_surface(k + 1, CELL), (k % 3) * CELL, (k // 3) * CELL)
        ctx.paint()
    save(out, "images/jewelry_sheet.png")


def bomb_frame(ctx, cx, cy, phase):
    """The colour bomb: a dark glossy orb ringed by the five colours, which turn and pulse as it waits."""
    r = 28.0
    g = cairo.RadialGradient(cx - 8, cy - 10, 2, cx, cy, r)
    g.add_color_stop_rgb(0, 0.42, 0.40, 0.72)
    g.add_color_stop_rgb(0.55, 0.14, 0.12, 0.34)
    g.add_color_stop_rgb(1, 0.04, 0.03, 0.12)
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    # The rainbow rim makes a full turn per loop; the five small jewels a fifth of one, which looks the same.
    rot = phase * 2 * math.pi / 5
    spin = phase * 2 * math.pi
    for i in range(40):
        a0 = spin + 2 * math.pi * i / 40
        h = i / 40
        col = tuple(0.55 + 0.45 * math.cos(2 * math.pi * (h - o)) for o in (0.0, 1 / 3, 2 / 3))
        ctx.arc(cx, cy, r - 2.2, a0, a0 + 2 * math.pi / 40 + 0.02)
        ctx.set_source_rgba(*col, 0.9)
        ctx.set_line_width(3.2)
        ctx.stroke()
    pulse = 0.5 + 0.5 * math.cos(2 * math.pi * phase)
    core = cairo.RadialGradient(cx, cy, 0, cx, cy, 15 + 3 * pulse)
    core.add_color_stop_rgba(0, 1, 1, 1, 0.75 + 0.25 * pulse)
    core.add_color_stop_rgba(0.35, 1.0, 0.9, 0.6, 0.45 + 0.2 * pulse)
    core.add_color_stop_rgba(1, 1.0, 0.8, 0.4, 0)
    ctx.arc(cx, cy, 18 + 3 * pulse, 0, 2 * math.pi)
    ctx.set_source(core)
    ctx.fill()
    # Five small jewels of the five colours orbit the core.
    for k in range(5):
        a = -math.pi / 2 + rot + 2 * math.pi * k / 5
        px, py = cx + 16.5 * math.cos(a), cy + 16.5 * math.sin(a)
        col = PALETTE["jewel_%d" % (k + 1)]
        dg = cairo.RadialGradient(px - 1.5, py - 1.5, 0.3, px, py, 5.2)
        dg.add_color_stop_rgb(0, *lighten(col, 0.75))
        dg.add_color_stop_rgb(0.5, *col)
        dg.add_color_stop_rgb(1, *darken(col, 0.45))
        ctx.arc(px, py, 5.2, 0, 2 * math.pi)
        ctx.set_source(dg)
        ctx.fill_preserve()
        ctx.set_source_rgba(0, 0, 0, 0.5)
        ctx.set_line_width(0.8)
        ctx.stroke()
    ctx.save()
    ctx.translate(cx - 9, cy - 15)
    ctx.rotate(-0.5)
    ctx.scale(13, 6.5)
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()
    hg = cairo.LinearGradient(cx, cy - 22, cx, cy - 8)
    hg.add_color_stop_rgba(0, 1, 1, 1, 0.6)
    hg.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    ctx.set_source(hg)
    ctx.fill()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_line_width(1.6)
    ctx.set_source_rgb(0.02, 0.02, 0.08)
    ctx.stroke()
    sparkle(ctx, cx + 20 * math.cos(spin - 0.8), cy + 20 * math.sin(spin - 0.8), 5 + 2 * pulse, 0.9)


def special_sheet():
    out, ctx = surface(210, 140)
    for k in range(6):
        shape, c = surface(CELL, CELL)
        bomb_frame(c, 35, 34.5, k / 6)
        ctx.set_source_surface(with_cell_shadow(shape), (k % 3) * CELL, (k // 3) * CELL)
        ctx.paint()
    save(out, "images/jewelry_special_sheet.png")


def break_sheet(kind):
    """Six frames: the stone flashes and cracks, then flies apart in shards that spin, shrink and fade."""
    r = rng("break_%d" % kind)
    gem = gem_surface(kind, CELL, shadow=False)
    base = jewel_colour(kind)
    n = 9
    wedges = []
    a = r.uniform(0, 2 * math.pi)
    for i in range(n):
        span = 2 * math.pi / n * r.uniform(0.75, 1.25)
        wedges.append((a, a + span, r.uniform(0.8, 1.25), r.uniform(-1.4, 1.4)))
        a += span
    total = wedges[-1][1] - wedges[0][0]
    wedges = [(w[0], wedges[0][0] + (w[1] - wedges[0][0]) * 2 * math.pi / total, w[2], w[3]) for w in wedges]
    sparks = [(r.uniform(0, 2 * math.pi), r.uniform(0.6, 1.0), r.uniform(2.5, 5.0)) for _ in range(10)]
    out, ctx = surface(450, 300)
    for f in range(6):
        fx, fy = (f % 3) * 150, (f // 3) * 150
        cx, cy = fx + 75, fy + 75
        t = f / 5.0
        ctx.save()
        ctx.rectangle(fx, fy, 150, 150)
        ctx.clip()
        # Burst of light behind the pieces.
        glow_r = 34 + 38 * t
        glow_a = 0.95 * (1 - t) ** 1.2
        g = cairo.RadialGradient(cx, cy, 0, cx, cy, glow_r)
        g.add_color_stop_rgba(0, 1, 1, 1, glow_a * 0.9)
        g.add_color_stop_rgba(0.25, *lighten(base, 0.5), glow_a * 0.6)
        g.add_color_stop_rgba(0.6, *base, glow_a * 0.3)
        g.add_color_stop_rgba(1, *base, 0)
        ctx.arc(cx, cy, glow_r, 0, 2 * math.pi)
        ctx.set_source(g)
        ctx.fill()
        if f >= 1:
            ring = 26 + 46 * t
            ctx.arc(cx, cy, ring, 0, 2 * math.pi)
            ctx.set_source_rgba(*lighten(base, 0.3), 0.85 * (1 - t))
            ctx.set_line_width(3 * (1 - t) + 0.8)
            ctx.stroke()
        if f == 0:
            ctx.set_source_surface(gem, cx - 35, cy - 35)
            ctx.paint()
            # Cracks run from the centre along the seams the shards will break on.
            ctx.set_line_width(1.4)
            ctx.set_source_rgba(1, 1, 1, 0.95)
            for w in wedges:
                ctx.move_to(cx, cy)
                ctx.line_to(cx + 27 * math.cos(w[0]), cy + 27 * math.sin(w[0]))
            ctx.stroke()
            wg = cairo.RadialGradient(cx, cy, 0, cx, cy, 30)
            wg.add_color_stop_rgba(0, 1, 1, 1, 0.55)
            wg.add_color_stop_rgba(1, 1, 1, 1, 0)
            ctx.arc(cx, cy, 30, 0, 2 * math.pi)
            ctx.set_source(wg)
            ctx.fill()
        else:
            for a0, a1, speed, spin in wedges:
                mid = (a0 + a1) / 2
                d = (4 + 46 * t ** 1.1) * speed
                sc = 1.0 - 0.5 * t
                alpha = 1.0 if f < 3 else 1.0 - 0.8 * (t - 0.4) / 0.6
                ox, oy = cx + d * math.cos(mid), cy + d * math.sin(mid)
                ctx.save()
                ctx.translate(ox, oy)
                ctx.rotate(spin * t)
                ctx.scale(sc, sc)
                ctx.move_to(0, 0)
                ctx.arc(0, 0, 36, a0, a1)
                ctx.close_path()
                ctx.clip()
                ctx.set_source_surface(gem, -35, -35)
                ctx.paint_with_alpha(max(0.0, alpha))
                ctx.restore()
            for ang, sp, size in sparks:
                d = (20 + 52 * t) * sp
                sparkle(ctx, cx + d * math.cos(ang), cy + d * math.sin(ang), size * (1.2 - 0.6 * t),
                        max(0.0, 1.0 - t * 0.9), lighten(base, 0.75))
        ctx.restore()
    save(out, "images/break_%d_sheet.png" % kind)


def generate():
    jewelry_sheet()
    special_sheet()
    for k in range(1, 7):
        break_sheet(k)
