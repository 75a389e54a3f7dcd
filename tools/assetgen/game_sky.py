"""The sky: the layered backdrop behind every screen, its drifting clouds and the twenty play backdrops."""
import math

import cairo
import numpy as np

from common import PALETTE, rng, write_png_rgba
from game_draw import lighten, mix, save, soften_surface, sparkle, surface, to_bgra

W, H = 1280, 720

# The seven cloud pictures the backdrop drifts, with their sizes.
CLOUDS = {1: (381, 227), 2: (308, 184), 3: (323, 148), 4: (522, 191), 5: (295, 220), 6: (457, 258)}


def render_puffs(w, h, puffs, rects, top, bottom, lit=0.9, soft=1.5, alpha=1.0, shade_y=None, edge=False):
    """A cloud body from overlapping discs: a soft top-to-bottom shade, then a light bump on every puff."""
    s, ctx = surface(w, h)

    def silhouette():
        for x, y, r in puffs:
            ctx.new_sub_path()
            ctx.arc(x, y, r, 0, 2 * math.pi)
        for x, y, rw, rh, rr in rects:
            ctx.new_sub_path()
            rr = min(rr, rw / 2, rh / 2)
            ctx.arc(x + rw - rr, y + rr, rr, -math.pi / 2, 0)
            ctx.arc(x + rw - rr, y + rh - rr, rr, 0, math.pi / 2)
            ctx.arc(x + rr, y + rh - rr, rr, math.pi / 2, math.pi)
            ctx.arc(x + rr, y + rr, rr, math.pi, 3 * math.pi / 2)
            ctx.close_path()

    ymin = min(y - r for x, y, r in puffs)
    ymax = shade_y if shade_y is not None else max([y + r for x, y, r in puffs] + [y + rh for x, y, rw, rh, rr in rects])
    ctx.push_group()
    silhouette()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    g = cairo.LinearGradient(0, ymin, 0, ymax)
    g.add_color_stop_rgb(0, *top)
    g.add_color_stop_rgb(0.55, *mix(top, bottom, 0.55))
    g.add_color_stop_rgb(1, *bottom)
    ctx.set_source(g)
    ctx.fill()
    # Each puff catches the light on its upper left.
    ctx.set_operator(cairo.OPERATOR_ATOP)
    for x, y, r in sorted(puffs, key=lambda p: p[1] + p[2]):
        hx, hy = x - 0.18 * r, y - 0.32 * r
        rg = cairo.RadialGradient(hx, hy, 0, hx, hy, r * 1.05)
        rg.add_color_stop_rgba(0, 1, 1, 1, lit)
        rg.add_color_stop_rgba(0.6, 1, 1, 1, lit * 0.45)
        rg.add_color_stop_rgba(1, 1, 1, 1, 0)
        ctx.arc(x, y, r * 1.05, 0, 2 * math.pi)
        ctx.set_source(rg)
        ctx.fill()
    ctx.pop_group_to_source()
    ctx.paint_with_alpha(alpha)
    return soften_surface(s, soft, edge) if soft else s


def cloud_puffs(w, h, name):
    """Puffs of one cloud: big round heads in the middle, smaller ones to the sides, over a soft flat base."""
    r = rng(name)
    m = 6.0
    iw, ih = w - 2 * m, h - 2 * m
    aspect = iw / ih
    n = max(4, int(round(aspect * 2.2)) + r.randint(0, 1))
    puffs = []
    base_top, base_h = 0.72, 0.26
    for i in range(n):
        t = (i + 0.5) / n
        dome = math.sin(math.pi * t) ** 0.7
        rad = (0.16 + 0.26 * dome) * r.uniform(0.88, 1.1)
        top = 0.02 + (1 - dome) * 0.42 + r.uniform(0.0, 0.06)
        x = (0.1 + 0.8 * t) * aspect + r.uniform(-0.03, 0.03) * aspect
        x = min(max(x, rad + 0.01), aspect - rad - 0.01)
        puffs.append((m + x * ih, m + (top + rad) * ih, rad * ih))
    # A second, lower row of heads breaks up the outline at the sides.
    for side in (0.22, 0.78):
        rad = 0.2 * r.uniform(0.9, 1.1)
        x = side * aspect
        puffs.append((m + x * ih, m + (base_top + 0.02) * ih, rad * ih))
    rect = (m + 0.05 * aspect * ih, m + base_top * ih, 0.9 * aspect * ih, base_h * ih, base_h * ih / 2)
    return puffs, [rect]


def clouds():
    for k, (w, h) in CLOUDS.items():
        puffs, rects = cloud_puffs(w, h, "cloud%d" % k)
        s = render_puffs(w, h, puffs, rects, PALETTE["cloud"], PALETTE["cloud_shade"], lit=0.85, soft=2)
        save(s, "images/cloud%d.png" % k)


def finish(s, rel, dither=0.5):
    """Saves a full-screen picture with a faint fixed dither, so wide gradients show no bands."""
    arr = to_bgra(s).astype(np.float64)
    a = arr[:, :, 3:4]
    rgb = np.where(a > 0, arr[:, :, :3] * 255.0 / np.maximum(a, 1), 0)
    # An ordered (Bayer) dither: it hides bands as well as noise does and compresses far better.
    bayer = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]], dtype=np.float64) / 16 - 0.47
    n = np.tile(bayer, (H // 4 + 1, W // 4 + 1))[:H, :W][:, :, None] * (dither / 0.5)
    rgb = np.clip(np.floor(rgb + 0.5 + n * (a > 0)), 0, 255)
    out = np.concatenate([rgb[:, :, 2:3], rgb[:, :, 1:2], rgb[:, :, 0:1], a], axis=2).astype(np.uint8)
    write_png_rgba(rel, W, H, out.tobytes())


def gradient_sky(ctx, stops):
    g = cairo.LinearGradient(0, 0, 0, H)
    for p, c in stops:
        g.add_color_stop_rgb(p, *c)
    ctx.rectangle(0, 0, W, H)
    ctx.set_source(g)
    ctx.fill()


def glow(ctx, x, y, r, c, a):
    g = cairo.RadialGradient(x, y, 0, x, y, r)
    g.add_color_stop_rgba(0, *c, a)
    g.add_color_stop_rgba(0.25, *c, a * 0.45)
    g.add_color_stop_rgba(1, *c, 0)
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()


def sun(ctx, x, y, r, c, halo):
    glow(ctx, x, y, halo, lighten(c, 0.3), 0.7)
    glow(ctx, x, y, r * 2.2, lighten(c, 0.5), 0.6)
    g = cairo.RadialGradient(x, y, 0, x, y, r)
    g.add_color_stop_rgba(0, 1, 1, 0.97, 1)
    g.add_color_stop_rgba(0.7, *lighten(c, 0.6), 1)
    g.add_color_stop_rgba(1, *lighten(c, 0.4), 0.0)
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()


def moon(ctx, x, y, r):
    glow(ctx, x, y, r * 4, (0.85, 0.9, 1.0), 0.35)
    ctx.push_group()
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.set_source_rgb(1.0, 0.98, 0.88)
    ctx.fill()
    ctx.set_operator(cairo.OPERATOR_DEST_OUT)
    ctx.arc(x + r * 0.45, y - r * 0.25, r * 0.85, 0, 2 * math.pi)
    ctx.fill()
    ctx.pop_group_to_source()
    ctx.paint()


def rays(ctx, x, y, c, n, a, r):
    rr = r.random
    for i in range(n):
        ang = math.pi * (0.15 + 0.7 * rr()) + (i - n / 2) * 0.02
        spread = 0.03 + 0.05 * rr()
        g = cairo.RadialGradient(x, y, 0, x, y, 1100)
        g.add_color_stop_rgba(0, *c, a)
        g.add_color_stop_rgba(0.6, *c, a * 0.3)
        g.add_color_stop_rgba(1, *c, 0)
        ctx.move_to(x, y)
        ctx.arc(x, y, 1100, ang - spread, ang + spread)
        ctx.close_path()
        ctx.set_source(g)
        ctx.fill()


def stars(ctx, r, n, ymax, a=0.9):
    for _ in range(n):
        x, y = r.uniform(0, W), r.uniform(0, ymax) ** 1.0
        s = r.choice([0.8, 1.0, 1.2, 1.6])
        fade = a * (1 - y / ymax) ** 0.6 * r.uniform(0.4, 1.0)
        ctx.arc(x, y, s, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 0.95, fade)
        ctx.fill()
    for _ in range(n // 25):
        sparkle(ctx, r.uniform(0, W), r.uniform(0, ymax * 0.7), r.uniform(5, 8), 0.75)


def ridge(ctx, r, y0, amp, c, a, rough, top_alpha=None):
    """A range of distant hills or mountains, its colour fading into the haze at its foot."""
    pts = []
    step = 8
    phase = [r.uniform(0, 6.3) for _ in range(4)]
    freq = [r.uniform(0.8, 1.2) * f for f in (0.004, 0.009, 0.021, 0.05)]
    for x in range(-step, W + 2 * step, step):
        y = y0
        for i in range(4):
            y -= amp * (0.55, 0.3, 0.12 * rough, 0.05 * rough)[i] * math.sin(freq[i] * x + phase[i])
        pts.append((x, y))
    ctx.move_to(-step, H)
    for p in pts:
        ctx.line_to(*p)
    ctx.line_to(W + 2 * step, H)
    ctx.close_path()
    g = cairo.LinearGradient(0, y0 - amp, 0, H)
    g.add_color_stop_rgba(0, *c, a if top_alpha is None else top_alpha)
    g.add_color_stop_rgba(1, *c, a * 0.6)
    ctx.set_source(g)
    ctx.fill()


def rainbow(ctx, x, y, rad, a):
    cols = [(1, 0.3, 0.3), (1, 0.6, 0.2), (1, 0.95, 0.3), (0.4, 0.9, 0.4), (0.3, 0.6, 1), (0.6, 0.4, 0.95)]
    bw = 14
    for i, c in enumerate(cols):
        ctx.arc(x, y, rad - i * bw, math.pi, 2 * math.pi)
        ctx.set_source_rgba(*c, a)
        ctx.set_line_width(bw + 1)
        ctx.stroke()


def aurora(ctx, r, c1, c2):
    for band in range(3):
        base = 140 + band * 60 + r.uniform(-20, 20)
        ph = r.uniform(0, 6.3)
        for i in range(0, W + 10, 6):
            y = base + 40 * math.sin(i * 0.006 + ph) + 15 * math.sin(i * 0.017 + ph * 2)
            hgt = 90 + 50 * math.sin(i * 0.011 + ph)
            g = cairo.LinearGradient(0, y - hgt, 0, y)
            c = mix(c1, c2, 0.5 + 0.5 * math.sin(i * 0.004 + band))
            g.add_color_stop_rgba(0, *c, 0)
            g.add_color_stop_rgba(0.8, *c, 0.22)
            g.add_color_stop_rgba(1, *c, 0)
            ctx.rectangle(i, y - hgt, 7, hgt)
            ctx.set_source(g)
            ctx.fill()


def sea(ctx, r, y0, c_far, c_near, sun_x):
    g = cairo.LinearGradient(0, y0, 0, H)
    g.add_color_stop_rgb(0, *c_far)
    g.add_color_stop_rgb(1, *c_near)
    ctx.rectangle(0, y0, W, H - y0)
    ctx.set_source(g)
    ctx.fill()
    for _ in range(140):
        y = r.uniform(y0 + 2, H)
        t = (y - y0) / (H - y0)
        x = sun_x + r.gauss(0, 40 + 160 * t)
        ln = 6 + 40 * t * r.random()
        ctx.move_to(x - ln / 2, y)
        ctx.line_to(x + ln / 2, y)
        ctx.set_source_rgba(1, 1, 0.9, 0.5 * (1 - abs(x - sun_x) / 400) if abs(x - sun_x) < 400 else 0)
        ctx.set_line_width(1 + 1.5 * t)
        ctx.stroke()


def streaks(ctx, r, n, ymin, ymax, c, a):
    """Thin high cloud streaks that give the sky depth without catching the eye."""
    for _ in range(n):
        x, y = r.uniform(-100, W), r.uniform(ymin, ymax)
        ln, th = r.uniform(200, 520), r.uniform(8, 22)
        ctx.save()
        ctx.translate(x + ln / 2, y)
        ctx.scale(ln / 2, th / 2)
        g = cairo.RadialGradient(0, 0, 0, 0, 0, 1)
        g.add_color_stop_rgba(0, *c, a)
        g.add_color_stop_rgba(1, *c, 0)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source(g)
        ctx.fill()


def bokeh(ctx, r, n, c, a):
    for _ in range(n):
        x, y, rad = r.uniform(0, W), r.uniform(0, H * 0.8), r.uniform(10, 45)
        g = cairo.RadialGradient(x, y, 0, x, y, rad)
        g.add_color_stop_rgba(0, *c, a * 0.5)
        g.add_color_stop_rgba(0.85, *c, a)
        g.add_color_stop_rgba(1, *c, 0)
        ctx.arc(x, y, rad, 0, 2 * math.pi)
        ctx.set_source(g)
        ctx.fill()


def islands(ctx, r, n, c, a):
    """Small floating islands far off, hazy so they stay in the background: a grassy cap over a rocky cone."""
    rock = mix(c, (0.42, 0.36, 0.55), 0.35)
    grass = mix(c, (0.35, 0.62, 0.45), 0.45)
    spots = [(150, 200), (330, 300), (1160, 250), (1000, 390), (240, 420)]
    for x, y in spots[:n]:
        s = r.uniform(0.55, 1.0)
        ctx.save()
        ctx.translate(x + r.uniform(-30, 30), y + r.uniform(-20, 20))
        ctx.scale(s, s)
        ctx.move_to(-62, 0)
        for px, py in ((-44, 22), (-30, 30), (-18, 58), (-6, 48), (4, 84), (14, 50), (28, 36), (44, 20), (62, 0)):
            ctx.line_to(px, py)
        ctx.close_path()
        ctx.set_source_rgba(*rock, a)
        ctx.fill()
        ctx.save()
        ctx.scale(1, 0.28)
        ctx.arc(0, 0, 64, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source_rgba(*grass, a)
        ctx.fill()
        ctx.move_to(-40, 0)
        ctx.curve_to(-38, -34, -6, -40, 4, -18)
        ctx.curve_to(14, -40, 40, -30, 42, 0)
        ctx.close_path()
        ctx.set_source_rgba(*mix(grass, (0.2, 0.45, 0.35), 0.3), a)
        ctx.fill()
        ctx.restore()


def c255(*v):
    return tuple(x / 255.0 for x in v)


# Twenty play backdrops: each a sky of its own hour and mood, quiet in the middle where the board sits.
THEMES = [
    dict(stops=[(0, c255(66, 140, 235)), (1, c255(185, 226, 255))], sun=(1060, 120, 55, c255(255, 240, 190), 420),
         fx=["streaks", "ridge_blue"]),
    dict(stops=[(0, c255(30, 165, 200)), (0.7, c255(150, 230, 230)), (1, c255(220, 250, 240))],
         sun=(220, 90, 50, c255(255, 255, 220), 380), fx=["rays", "streaks"]),
    dict(stops=[(0, c255(95, 140, 220)), (0.55, c255(250, 200, 160)), (1, c255(255, 225, 170))],
         sun=(1150, 360, 70, c255(255, 210, 130), 520), fx=["ridge_warm", "streaks"]),
    dict(stops=[(0, c255(70, 80, 170)), (0.45, c255(230, 120, 140)), (0.8, c255(255, 170, 110)),
                (1, c255(255, 210, 140))], sun=(170, 400, 85, c255(255, 190, 110), 560), fx=["streaks_pink", "ridge_dusk"]),
    dict(stops=[(0, c255(140, 170, 240)), (0.6, c255(255, 200, 220)), (1, c255(255, 235, 220))],
         sun=(1150, 410, 80, c255(255, 220, 200), 600), fx=["streaks_pink", "bokeh"]),
    dict(stops=[(0, c255(60, 60, 140)), (0.6, c255(170, 130, 200)), (1, c255(250, 190, 200))],
         moon=(1080, 130, 30), fx=["stars_few", "ridge_violet"]),
    dict(stops=[(0, c255(18, 30, 80)), (0.6, c255(50, 80, 150)), (1, c255(110, 150, 200))],
         moon=(200, 120, 34), fx=["stars", "ridge_night"]),
    dict(stops=[(0, c255(80, 170, 230)), (1, c255(200, 245, 225))], sun=(1120, 90, 45, c255(255, 255, 220), 340),
         fx=["rainbow", "streaks"]),
    dict(stops=[(0, c255(40, 130, 200)), (0.75, c255(170, 225, 240)), (1, c255(230, 250, 250))],
         sun=(1130, 300, 60, c255(255, 245, 200), 420), fx=["islands", "streaks"]),
    dict(stops=[(0, c255(10, 25, 60)), (0.55, c255(20, 60, 100)), (1, c255(40, 110, 130))],
         fx=["aurora", "stars", "ridge_night"]),
    dict(stops=[(0, c255(150, 190, 250)), (0.5, c255(220, 190, 240)), (1, c255(255, 200, 225))],
         sun=(200, 150, 50, c255(255, 245, 250), 380), fx=["bokeh", "streaks"]),
    dict(stops=[(0, c255(100, 140, 190)), (1, c255(210, 225, 240))], sun=(1000, 140, 50, c255(255, 250, 235), 380),
         fx=["ridge_snow", "streaks"]),
    dict(stops=[(0, c255(80, 150, 220)), (0.6, c255(240, 215, 170)), (1, c255(250, 230, 180))],
         sun=(1100, 170, 60, c255(255, 240, 190), 450), fx=["ridge_sand", "streaks"]),
    dict(stops=[(0, c255(120, 120, 190)), (0.5, c255(240, 170, 110)), (1, c255(255, 205, 130))],
         sun=(250, 300, 65, c255(255, 200, 120), 500), fx=["ridge_warm", "streaks_pink"]),
    dict(stops=[(0, c255(25, 95, 200)), (0.6, c255(90, 175, 245)), (1, c255(170, 220, 255))],
         sun=(1170, 70, 60, c255(255, 255, 230), 480), fx=["rays", "streaks"]),
    dict(stops=[(0, c255(110, 120, 210)), (0.6, c255(190, 170, 235)), (1, c255(235, 215, 245))],
         sun=(1050, 160, 45, c255(255, 245, 255), 360), fx=["islands", "many", "streaks"]),
    dict(stops=[(0, c255(30, 110, 130)), (0.6, c255(120, 200, 170)), (1, c255(220, 240, 190))],
         sun=(250, 250, 55, c255(255, 245, 200), 420), fx=["ridge_green", "bokeh"]),
    dict(stops=[(0, c255(120, 180, 235)), (1, c255(235, 248, 255))], sun=(300, 110, 45, c255(255, 255, 255), 360),
         fx=["ridge_ice", "sparkles"]),
    dict(stops=[(0, c255(40, 150, 180)), (0.55, c255(250, 180, 140)), (1, c255(255, 150, 120))],
         sun=(160, 380, 75, c255(255, 170, 110), 520), fx=["ridge_teal", "bokeh"]),
    dict(stops=[(0, c255(30, 20, 70)), (0.5, c255(90, 50, 130)), (1, c255(180, 110, 170))],
         fx=["stars", "galaxy", "ridge_violet"]),
]


def sky_picture(theme, name):
    r = rng(name)
    s, ctx = surface(W, H)
    gradient_sky(ctx, theme["stops"])
    bottom = theme["stops"][-1][1]
    fx = theme["fx"]
    if "stars" in fx:
        stars(ctx, r, 260, H * 0.75)
    if "stars_few" in fx:
        stars(ctx, r, 90, H * 0.5, 0.7)
    if "galaxy" in fx:
        for _ in range(26):
            x = r.uniform(0, W)
            y = 380 - x * 0.25 + r.gauss(0, 35)
            glow(ctx, x, y, r.uniform(60, 140), mix((0.9, 0.6, 0.9), (0.6, 0.7, 1.0), r.random()), 0.10)
    if "aurora" in fx:
        layer, lc = surface(W, H)
        aurora(lc, r, (0.3, 1.0, 0.6), (0.3, 0.8, 1.0))
        ctx.set_source_surface(soften_surface(layer, 6), 0, 0)
        ctx.paint()
    if "sun" in theme:
        x, y, rad, c, halo = theme["sun"]
        if "rays" in fx:
            layer, lc = surface(W, H)
            rays(lc, x, y, lighten(c, 0.4), 9, 0.16, r)
            ctx.set_source_surface(soften_surface(layer, 5), 0, 0)
            ctx.paint()
        sun(ctx, x, y, rad, c, halo)
    if "moon" in theme:
        moon(ctx, *theme["moon"])
    if "rainbow" in fx:
        rainbow(ctx, 980, 760, 520, 0.16)
    if "streaks" in fx:
        streaks(ctx, r, 14, 60, 420, (1, 1, 1), 0.35)
    if "streaks_pink" in fx:
        streaks(ctx, r, 14, 120, 460, (1.0, 0.85, 0.9), 0.35)
    if "bokeh" in fx:
        bokeh(ctx, r, 22, (1, 1, 1), 0.10)
    if "sparkles" in fx:
        for _ in range(30):
            sparkle(ctx, r.uniform(0, W), r.uniform(0, H * 0.7), r.uniform(4, 9), 0.55)
    if "islands" in fx:
        islands(ctx, r, 5 if "many" in fx else 3, mix(bottom, (0.45, 0.45, 0.7), 0.3), 0.6)
    # Peaks stand up out of the sea of clouds that the backdrop lays over the lower third.
    ridges = {
        "ridge_blue": [(400, 110, (0.62, 0.74, 0.92), 0.55), (450, 80, (0.50, 0.64, 0.88), 0.6)],
        "ridge_warm": [(400, 100, (0.88, 0.60, 0.58), 0.45), (450, 80, (0.72, 0.48, 0.58), 0.5)],
        "ridge_dusk": [(410, 110, (0.62, 0.42, 0.62), 0.5), (460, 80, (0.48, 0.32, 0.55), 0.55)],
        "ridge_violet": [(410, 110, (0.45, 0.35, 0.65), 0.6), (460, 80, (0.35, 0.28, 0.55), 0.65)],
        "ridge_night": [(420, 100, (0.12, 0.20, 0.38), 0.8), (470, 70, (0.08, 0.14, 0.30), 0.85)],
        "ridge_snow": [(380, 170, (0.93, 0.96, 1.0), 0.85), (450, 100, (0.58, 0.67, 0.82), 0.7)],
        "ridge_ice": [(390, 150, (0.86, 0.93, 1.0), 0.8), (450, 90, (0.62, 0.78, 0.92), 0.6)],
        "ridge_green": [(410, 100, (0.38, 0.62, 0.52), 0.55), (460, 70, (0.28, 0.52, 0.42), 0.6)],
        "ridge_sand": [(420, 80, (0.93, 0.72, 0.50), 0.6), (460, 60, (0.85, 0.62, 0.42), 0.65)],
        "ridge_teal": [(410, 100, (0.35, 0.55, 0.62), 0.5), (460, 70, (0.30, 0.45, 0.55), 0.55)],
    }
    for key, layers in ridges.items():
        if key in fx:
            for y0, amp, c, a in layers:
                ridge(ctx, r, y0, amp, mix(c, bottom, 0.25), a, 2.0 if "snow" in key or "ice" in key else 1.0)
    # A faint haze at the horizon ties the sky to the cloud banks laid over it.
    g = cairo.LinearGradient(0, 420, 0, H)
    g.add_color_stop_rgba(0, *lighten(bottom, 0.4), 0)
    g.add_color_stop_rgba(1, *lighten(bottom, 0.4), 0.35)
    ctx.rectangle(0, 420, W, H - 420)
    ctx.set_source(g)
    ctx.fill()
    return s


def bg1():
    """The home sky: bright morning blue with a warm sun and a few high streaks."""
    theme = dict(stops=[(0, PALETTE["sky_top"]), (0.75, PALETTE["sky_bottom"]), (1, lighten(PALETTE["sky_bottom"], 0.4))],
                 sun=(110, 130, 55, (1.0, 0.90, 0.55), 460), fx=["streaks"])
    finish(sky_picture(theme, "bg1"), "images/bg1.png")


def bank(name, y0, amp, rmin, rmax, top, bottom, alpha, lit):
    """A cloud bank across the bottom of the screen: round heads along a wavy line, solid below."""
    r = rng(name)
    puffs = []
    x = -60.0
    while x < W + 80:
        rad = r.uniform(rmin, rmax)
        y = y0 + amp * math.sin(x * 0.006 + r.uniform(-0.3, 0.3)) + r.uniform(-amp, amp) * 0.4 + rad * 0.5
        puffs.append((x, y, rad))
        x += rad * r.uniform(0.9, 1.3)
    rects = [(-50, y0 + rmax * 0.6, W + 100, H - y0, 0)]
    # The bank runs off the screen's sides and bottom, so its softening must not fade it at the edges.
    return render_puffs(W, H, puffs, rects, top, bottom, lit=lit, soft=3, alpha=alpha, shade_y=H, edge=True)


def banks():
    far = bank("bg2", 520, 28, 55, 95, (0.93, 0.96, 1.0), (0.72, 0.82, 0.95), 0.82, 0.7)
    finish(far, "images/bg2.png")
    near = bank("bg3", 625, 18, 45, 80, (1.0, 1.0, 1.0), (0.82, 0.9, 0.99), 1.0, 0.9)
    finish(near, "images/bg3.png")


def backdrops():
    for n, theme in enumerate(THEMES, start=1):
        finish(sky_picture(theme, "bg/%d" % n), "images/bg/%d.png" % n)


def generate():
    bg1()
    banks()
    clouds()
    backdrops()
