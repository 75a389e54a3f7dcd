"""Generates the interface pictures under resources/: buttons, dialog frames, HUD panels, level tiles, the
cursor, page dots, the scroll bar, the title picture and the splash image. Run with /usr/bin/python3."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cairo  # noqa: E402

import ui_icons as icons  # noqa: E402
import ui_title  # noqa: E402
from common import PALETTE, save_cairo_surface  # noqa: E402
from ui_draw import (GOLD_DARK, INK, TAU, candy_button, draw_icon, gold_fill, new_canvas, panel,  # noqa: E402
                     pill_button, rounded_rect, shade, soft_shadow, tint, title_band, vgrad, well)

GREEN, RED, BLUE, ORANGE = (PALETTE["button_" + c] for c in ("green", "red", "blue", "orange"))

# name: (width, height, colour, icon). Where the game shows a button at two sizes it is drawn at the larger.
BUTTONS = {
    "btn_close": (68, 69, RED, icons.cross),
    "btn_credits": (91, 92, BLUE, icons.info),
    "btn_facebook": (91, 92, ORANGE, icons.social),
    "btn_leaderboard": (91, 92, BLUE, icons.trophy),
    "btn_left": (116, 118, BLUE, icons.arrow(-1)),
    "btn_right": (116, 118, BLUE, icons.arrow(1)),
    "btn_menu": (91, 92, BLUE, icons.menu),
    "btn_next": (92, 92, GREEN, icons.next_),
    "btn_no": (131, 132, RED, icons.cross),
    "btn_ok": (83, 84, GREEN, icons.check),
    "btn_play": (160, 161, GREEN, icons.play),
    "btn_play2": (91, 92, GREEN, icons.play),
    "btn_replay": (92, 92, BLUE, icons.replay),
    "btn_settings": (91, 92, BLUE, icons.gear),
    "btn_upload": (92, 92, ORANGE, icons.upload),
    # watching a kept play: the eye, the viewer's pause and its speeds (the play button resumes)
    "btn_watch": (92, 92, BLUE, icons.eye),
    "btn_pause": (91, 92, BLUE, icons.pause),
    "btn_speed1": (91, 92, ORANGE, icons.speed(1)),
    "btn_speed2": (91, 92, ORANGE, icons.speed(2)),
    "btn_speed4": (91, 92, ORANGE, icons.speed(4)),
    "btn_yes": (132, 132, GREEN, icons.check),
}


def button(name, w, h, color, icon):
    surface, ctx = new_canvas(w, h)
    d = min(w, h)
    r = d * 0.45
    candy_button(ctx, w / 2, h / 2 - d * 0.02, r, color, icon)
    save_cairo_surface(surface, "images/button/%s.png" % name)


def btn_none1():
    # the background of a text button: the label is drawn over it, so it carries no icon
    w, h = 328, 81
    surface, ctx = new_canvas(w, h)
    pill_button(ctx, 4, 3, w - 8, h - 9, BLUE)
    save_cairo_surface(surface, "images/button/btn_none1.png")


# ---- frames ---------------------------------------------------------------------------------------------------


def socket(ctx, inner, cx, cy, r):
    """A cradle cut into the bottom of a dialog where a big button rests on the rim."""
    ix, iy, iw, ih = inner
    ctx.save()
    rounded_rect(ctx, ix, iy, iw, ih, 30)
    ctx.clip()
    ctx.arc(cx, cy, r, 0, TAU)
    ctx.set_source(vgrad(cy - r, cy, [(0, (0.04, 0.04, 0.14, 0.85)), (1, (0.08, 0.09, 0.25, 0.9))]))
    ctx.fill()
    ctx.arc(cx, cy, r, 0, TAU)
    ctx.set_source_rgba(*GOLD_DARK, 0.9)
    ctx.set_line_width(2.5)
    ctx.stroke()
    ctx.restore()


def big_frame(name, well_rect, title_w):
    """The 825 x 576 frames of level select, leaderboard and credits: title plaque on the top rim, a wide well."""
    w, h = 825, 576
    surface, ctx = new_canvas(w, h)
    px, py, pw, ph = 8, 8, 809, 558
    panel(ctx, px, py, pw, ph, 44, rim=12)
    well(ctx, *well_rect, 22)
    title_band(ctx, w / 2, 53, title_w, 74)
    save_cairo_surface(surface, "images/%s.png" % name)


def framelevel():
    # level tiles fill 89..736 x 114..522; the page dots sit inside the well near its bottom
    big_frame("framelevel", (72, 106, 681, 428), 500)


def frameleader():
    # the list (102..682) and the scroll bar (x 700..724) share the well; the tab dots sit below it at y 543
    big_frame("frameleader", (80, 106, 665, 418), 500)


def framecredits():
    big_frame("framecredits", (52, 106, 721, 442), 500)


def framelevelclear():
    w, h = 740, 569
    surface, ctx = new_canvas(w, h)
    inner = panel(ctx, 8, 36, 724, 510, 44, rim=12)
    ix, iy, iw, ih = inner
    # a burst of light behind the three stars
    ctx.save()
    rounded_rect(ctx, ix, iy, iw, ih, 32)
    ctx.clip()
    cx, cy = 370, 244
    for k in range(16):
        a = k * TAU / 16
        ctx.move_to(cx, cy)
        ctx.arc(cx, cy, 360, a - 0.09, a + 0.09)
        ctx.close_path()
    g = cairo.RadialGradient(cx, cy, 20, cx, cy, 280)
    g.add_color_stop_rgba(0, 1, 0.95, 0.7, 0.16)
    g.add_color_stop_rgba(1, 1, 0.95, 0.7, 0)
    ctx.set_source(g)
    ctx.fill()
    g = cairo.RadialGradient(cx, cy, 0, cx, cy, 190)
    g.add_color_stop_rgba(0, 1, 0.9, 0.55, 0.35)
    g.add_color_stop_rgba(1, 1, 0.9, 0.55, 0)
    ctx.arc(cx, cy, 190, 0, TAU)
    ctx.set_source(g)
    ctx.fill()
    ctx.restore()
    well(ctx, 110, 352, 520, 140, 26)
    # the three buttons rest on the bottom rim
    for bx in (248, 374, 502):
        socket(ctx, inner, bx, 554, 52)
    title_band(ctx, w / 2, 94, 540, 66)
    save_cairo_surface(surface, "images/framelevelclear.png")


def framemes(name, buttons_x):
    w, h = 638, 497
    surface, ctx = new_canvas(w, h)
    inner = panel(ctx, 8, 8, 622, 468, 40, rim=12)
    well(ctx, 36, 98, 566, 316, 24)
    for bx in buttons_x:
        socket(ctx, inner, bx, 483, 70)
    title_band(ctx, w / 2, 46, 440, 68)
    save_cairo_surface(surface, "images/%s.png" % name)


def framepause():
    w, h = 495, 309
    surface, ctx = new_canvas(w, h)
    panel(ctx, 8, 8, 479, 286, 36, rim=11)
    well(ctx, 52, 112, 391, 116, 58)
    title_band(ctx, w / 2, 40, 330, 62)
    save_cairo_surface(surface, "images/framepause.png")


def framesettings():
    w, h = 510, 504
    surface, ctx = new_canvas(w, h)
    inner = panel(ctx, 8, 8, 494, 470, 40, rim=12)
    # the music and sound rows (switch at x 105, label to its right) share one well
    well(ctx, 62, 134, 386, 176, 24)
    ctx.set_source_rgba(1, 1, 1, 0.1)
    ctx.set_line_width(1.5)
    ctx.move_to(84, 222)
    ctx.line_to(426, 222)
    ctx.stroke()
    socket(ctx, inner, 258, 488, 47)
    title_band(ctx, w / 2, 47, 380, 66)
    save_cairo_surface(surface, "images/framesettings.png")


def framemenu():
    """The dais of the main menu's five buttons: an arch, higher in the middle where the big play button sits."""
    w, h = 815, 150
    surface, ctx = new_canvas(w, h)
    left, right, top_mid, top_end = 6, 809, 34, 86
    cx = w / 2

    def top(x):
        u = (x - cx) / (cx - left)
        return top_mid + (top_end - top_mid) * u * u

    def outline(c, inset=0.0):
        c.move_to(left + inset, h + 2)
        c.line_to(left + inset, top(left) + 16)
        c.curve_to(left + inset, top(left) + inset, left + 8, top(left + 8) + inset, left + 22, top(left + 22) + inset)
        steps = 40
        for i in range(steps + 1):
            x = left + 22 + (right - left - 44) * i / steps
            c.line_to(x, top(x) + inset)
        c.curve_to(right - 8, top(right - 8) + inset, right - inset, top(right) + inset, right - inset, top(right) + 16)
        c.line_to(right - inset, h + 2)
        c.close_path()

    soft_shadow(ctx, outline, blur=8, dy=-2, alpha=0.45)
    outline(ctx)
    ctx.set_source(gold_fill(top_mid, h))
    ctx.fill()
    outline(ctx, 1)
    ctx.set_source(vgrad(top_mid, h, [(0, (1, 1, 1, 0.7)), (0.6, (1, 1, 1, 0.1))]))
    ctx.set_line_width(2)
    ctx.stroke()
    outline(ctx, 11)
    ctx.set_source_rgba(*GOLD_DARK, 1)
    ctx.fill()
    outline(ctx, 12.5)
    ctx.set_source(vgrad(top_mid, h, [(0, PALETTE["panel_light"]), (0.6, PALETTE["panel"]),
                                      (1, shade(PALETTE["panel"], 0.8))]))
    ctx.fill()
    ctx.save()
    outline(ctx, 12.5)
    ctx.clip()
    outline(ctx, 14)
    ctx.set_source_rgba(1, 1, 1, 0.2)
    ctx.set_line_width(1.5)
    ctx.stroke()
    # a thin golden line echoing the rim
    outline(ctx, 24)
    ctx.set_source_rgba(*PALETTE["rim"], 0.35)
    ctx.set_line_width(1.5)
    ctx.stroke()
    ctx.restore()
    save_cairo_surface(surface, "images/framemenu.png")


def frameplayer():
    """The back of one leaderboard row: a star badge at the left, name and score above, date and place below."""
    w, h = 525, 126
    surface, ctx = new_canvas(w, h)
    panel(ctx, 3, 3, 519, 116, 28, rim=4, body=(0.20, 0.23, 0.52), body_light=(0.32, 0.37, 0.72))
    ctx.arc(62.5, 61.5, 46, 0, TAU)
    ctx.set_source_rgba(0.05, 0.05, 0.18, 0.55)
    ctx.fill()
    ctx.arc(62.5, 61.5, 46, 0, TAU)
    ctx.set_source_rgba(*PALETTE["rim"], 0.7)
    ctx.set_line_width(2)
    ctx.stroke()
    ctx.move_to(120, 76.5)
    ctx.line_to(505, 76.5)
    ctx.set_source_rgba(*PALETTE["rim"], 0.35)
    ctx.set_line_width(1.5)
    ctx.stroke()
    save_cairo_surface(surface, "images/frameplayer.png")


def replaymark():
    """The mark a watched play carries: a red light with a play sign at the left end of a dark golden pill; the
    game writes the word beside the light."""
    w, h = 250, 66
    surface, ctx = new_canvas(w, h)
    r = (h - 8) / 2
    panel(ctx, 3, 2, w - 6, h - 7, r, rim=5, body=(0.06, 0.07, 0.2), body_light=(0.12, 0.13, 0.33))
    cx, cy, lr = 3 + r + 2, 2 + (h - 7) / 2, r * 0.62
    glow = cairo.RadialGradient(cx, cy, lr * 0.5, cx, cy, lr * 1.6)
    glow.add_color_stop_rgba(0, *RED, 0.55)
    glow.add_color_stop_rgba(1, *RED, 0)
    ctx.arc(cx, cy, lr * 1.6, 0, TAU)
    ctx.set_source(glow)
    ctx.fill()
    ctx.arc(cx, cy, lr, 0, TAU)
    g = cairo.RadialGradient(cx - lr * 0.3, cy - lr * 0.4, 0, cx, cy, lr)
    g.add_color_stop_rgb(0, *tint(RED, 0.5))
    g.add_color_stop_rgb(1, *shade(RED, 0.75))
    ctx.set_source(g)
    ctx.fill()
    draw_icon(ctx, icons.play, cx + lr * 0.06, cy, lr * 0.72)
    save_cairo_surface(surface, "images/replaymark.png")


def hud_frame(name, w, h):
    """A counter panel of the play screen: a golden pill around a dark well that the digits fill."""
    surface, ctx = new_canvas(w, h)
    r = (h - 8) / 2
    panel(ctx, 3, 2, w - 6, h - 7, r, rim=5, body=(0.06, 0.07, 0.2), body_light=(0.12, 0.13, 0.33))
    save_cairo_surface(surface, "images/%s.png" % name)


# ---- small pieces ---------------------------------------------------------------------------------------------


def checkboxes():
    for name, on in (("check", True), ("uncheck", False)):
        surface, ctx = new_canvas(51, 51)
        x, y, s, r = 3, 2, 45, 11
        soft_shadow(ctx, lambda c: rounded_rect(c, x, y, s, s, r), blur=2.5, dy=2, alpha=0.5)
        rounded_rect(ctx, x, y, s, s, r)
        ctx.set_source(gold_fill(y, y + s))
        ctx.fill()
        rounded_rect(ctx, x + 4, y + 4, s - 8, s - 8, r - 3)
        if on:
            ctx.set_source(vgrad(y, y + s, [(0, tint(GREEN, 0.35)), (0.6, GREEN), (1, shade(GREEN, 0.7))]))
        else:
            ctx.set_source(vgrad(y, y + s, [(0, (0.03, 0.03, 0.12)), (1, (0.12, 0.13, 0.33))]))
        ctx.fill()
        if on:
            ctx.save()
            rounded_rect(ctx, x + 4, y + 4, s - 8, s - 8, r - 3)
            ctx.clip()
            rounded_rect(ctx, x + 6, y + 5, s - 12, 16, 7)
            ctx.set_source(vgrad(y + 5, y + 21, [(0, (1, 1, 1, 0.55)), (1, (1, 1, 1, 0.05))]))
            ctx.fill()
            ctx.restore()
            draw_icon(ctx, icons.check, x + s / 2, y + s / 2, 24)
        save_cairo_surface(surface, "images/%s.png" % name)


def cursor():
    """The key cursor: an arrow whose tip is the picture's top-left corner."""
    surface, ctx = new_canvas(50, 67)
    pts = [(0, 0), (0, 47), (11, 37), (19.5, 56.5), (28, 53), (19.5, 34), (34.5, 34)]
    sx, sy, ox, oy = 1.22, 1.08, 2.2, 2.2

    def outline(c):
        c.move_to(ox + pts[0][0] * sx, oy + pts[0][1] * sy)
        for x, y in pts[1:]:
            c.line_to(ox + x * sx, oy + y * sy)
        c.close_path()

    soft_shadow(ctx, outline, blur=2.5, dx=2, dy=3, alpha=0.5)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    outline(ctx)
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(3.4)
    ctx.stroke_preserve()
    ctx.set_source(vgrad(0, 62, [(0, (1, 1, 1)), (0.55, (1, 0.96, 0.8)), (1, PALETTE["rim"])]))
    ctx.fill()
    ctx.move_to(ox + 3.5, oy + 9)
    ctx.line_to(ox + 3.5, oy + 44)
    ctx.set_source_rgba(1, 1, 1, 0.9)
    ctx.set_line_width(1.5)
    ctx.stroke()
    save_cairo_surface(surface, "images/cursor.png")


def nav_dots():
    w, h = 31, 32
    cx, cy = 15.5, 15.5
    surface, ctx = new_canvas(w, h)
    soft_shadow(ctx, lambda c: c.arc(cx, cy, 13, 0, TAU), blur=2, dy=1.5, alpha=0.5)
    ctx.arc(cx, cy, 13, 0, TAU)
    ctx.set_source(gold_fill(cy - 13, cy + 13))
    ctx.fill()
    g = cairo.RadialGradient(cx - 3, cy - 4, 1, cx, cy, 10)
    g.add_color_stop_rgb(0, 1, 1, 0.85)
    g.add_color_stop_rgb(0.6, *PALETTE["rim"])
    g.add_color_stop_rgb(1, *shade(PALETTE["rim"], 0.85))
    ctx.arc(cx, cy, 10, 0, TAU)
    ctx.set_source(g)
    ctx.fill()
    ctx.save()
    ctx.translate(cx, cy - 5)
    ctx.scale(7, 4)
    ctx.arc(0, 0, 1, 0, TAU)
    ctx.restore()
    ctx.set_source_rgba(1, 1, 1, 0.6)
    ctx.fill()
    save_cairo_surface(surface, "images/nav1.png")
    surface, ctx = new_canvas(w, h)
    ctx.arc(cx, cy, 10, 0, TAU)
    ctx.set_source_rgba(0.05, 0.06, 0.2, 0.7)
    ctx.fill_preserve()
    ctx.set_source_rgba(1, 1, 1, 0.75)
    ctx.set_line_width(2)
    ctx.stroke()
    save_cairo_surface(surface, "images/nav2.png")


def scrollbar():
    surface, ctx = new_canvas(19, 391)
    rounded_rect(ctx, 2, 1, 15, 389, 7.5)
    ctx.set_source(vgrad(0, 391, [(0, (0.03, 0.03, 0.12, 0.9)), (1, (0.07, 0.08, 0.22, 0.9))]))
    ctx.fill()
    ctx.save()
    rounded_rect(ctx, 2, 1, 15, 389, 7.5)
    ctx.clip()
    ctx.rectangle(2, 1, 4, 389)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.fill()
    ctx.restore()
    rounded_rect(ctx, 1.25, 0.25, 16.5, 390.5, 8.25)
    ctx.set_source_rgba(*PALETTE["rim"], 0.55)
    ctx.set_line_width(1.5)
    ctx.stroke()
    save_cairo_surface(surface, "images/scroll1.png")

    surface, ctx = new_canvas(27, 72)
    x, y, w, h = 2, 1, 23, 68
    soft_shadow(ctx, lambda c: rounded_rect(c, x, y, w, h, 11.5), blur=1.5, dy=1.5, alpha=0.5)
    rounded_rect(ctx, x, y, w, h, 11.5)
    g = cairo.LinearGradient(x, 0, x + w, 0)
    g.add_color_stop_rgb(0, 1, 0.95, 0.7)
    g.add_color_stop_rgb(0.45, *PALETTE["rim"])
    g.add_color_stop_rgb(1, *GOLD_DARK)
    ctx.set_source(g)
    ctx.fill()
    rounded_rect(ctx, x + 0.75, y + 0.75, w - 1.5, h - 1.5, 10.75)
    ctx.set_source_rgba(*shade(GOLD_DARK, 0.7), 1)
    ctx.set_line_width(1.5)
    ctx.stroke()
    for gy in (27, 35, 43):
        ctx.move_to(8, gy + 0.5)
        ctx.line_to(19, gy + 0.5)
        ctx.set_source_rgba(*shade(GOLD_DARK, 0.8), 0.9)
        ctx.set_line_width(2)
        ctx.stroke()
        ctx.move_to(8, gy + 2.5)
        ctx.line_to(19, gy + 2.5)
        ctx.set_source_rgba(1, 1, 1, 0.6)
        ctx.set_line_width(1)
        ctx.stroke()
    save_cairo_surface(surface, "images/scroll2.png")


def tiles():
    """Level tiles: a number plate on top (the level number is drawn over it) and a star tray below."""
    w, h = 140, 155
    x, y, tw, th, r = 5, 4, 130, 144, 22
    for name, locked in (("item", False), ("itemlock", True)):
        surface, ctx = new_canvas(w, h)
        soft_shadow(ctx, lambda c: rounded_rect(c, x, y, tw, th, r), blur=4, dy=3, alpha=0.55)
        rounded_rect(ctx, x, y, tw, th, r)
        if locked:
            ctx.set_source(vgrad(y, y + th, [(0, (0.78, 0.78, 0.82)), (1, (0.42, 0.42, 0.5))]))
        else:
            ctx.set_source(gold_fill(y, y + th))
        ctx.fill()
        b = 5
        body = (0.42, 0.45, 0.58) if locked else BLUE
        rounded_rect(ctx, x + b, y + b, tw - 2 * b, th - 2 * b, r - b)
        ctx.set_source(vgrad(y, y + th, [(0, tint(body, 0.3)), (0.5, body), (1, shade(body, 0.7))]))
        ctx.fill()
        ctx.save()
        rounded_rect(ctx, x + b, y + b, tw - 2 * b, th - 2 * b, r - b)
        ctx.clip()
        rounded_rect(ctx, x + 10, y + 8, tw - 20, 50, 18)
        ctx.set_source(vgrad(y + 8, y + 58, [(0, (1, 1, 1, 0.5)), (1, (1, 1, 1, 0.02))]))
        ctx.fill()
        ctx.restore()
        if locked:
            draw_icon(ctx, icons.padlock, w / 2, 76, 66)
        else:
            # the best-stars picture (128 x 43) is centred at y 122.5
            rounded_rect(ctx, 11, 100, 118, 44, 18)
            ctx.set_source_rgba(0.05, 0.06, 0.2, 0.55)
            ctx.fill()
            rounded_rect(ctx, 11, 100, 118, 44, 18)
            ctx.set_source_rgba(1, 1, 1, 0.25)
            ctx.set_line_width(1.2)
            ctx.stroke()
        save_cairo_surface(surface, "images/%s.png" % name)


def outputs():
    """Every file this generator writes, relative to resources/."""
    names = ["button/%s" % n for n in sorted(list(BUTTONS) + ["btn_none1"])]
    names += ["framecredits", "frameleader", "framelevel", "framelevelclear", "framemenu", "framemes", "framemes2",
              "framepause", "frameplayer", "framesettings", "jewelryframe", "levelframe", "scoresframe", "check",
              "uncheck", "cursor", "nav1", "nav2", "scroll1", "scroll2", "item", "itemlock", "titlegame", "replaymark"]
    return ["images/%s.png" % n for n in names] + ["Default-Landscape@2x.png"]


def main():
    for name, (w, h, color, icon) in BUTTONS.items():
        button(name, w, h, color, icon)
    btn_none1()
    framelevel()
    frameleader()
    framecredits()
    framelevelclear()
    framemes("framemes", (196, 454))
    framemes("framemes2", (329,))
    framepause()
    framesettings()
    framemenu()
    frameplayer()
    hud_frame("scoresframe", 290, 73)
    hud_frame("levelframe", 292, 73)
    hud_frame("jewelryframe", 279, 61)
    replaymark()
    checkboxes()
    cursor()
    nav_dots()
    scrollbar()
    tiles()
    ui_title.titlegame()
    ui_title.splash()
    if os.environ.get("GEMFALL_NO_CONTACT") != "1":
        import ui_contact

        ui_contact.write(outputs())
    return 0


if __name__ == "__main__":
    sys.exit(main())
