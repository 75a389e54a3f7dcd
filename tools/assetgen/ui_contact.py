"""Writes build/contact_ui.png: every interface picture with its name and size, and a few screens put together
from them (menu bar, dialogs, level select) so that placement can be judged. Not committed; for looking at."""
import json
import os

from PIL import Image, ImageDraw, ImageFont

from common import RESOURCES, ROOT, checker

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


_FONTS = {}


def _font(name):
    if name not in _FONTS:
        with open(os.path.join(RESOURCES, "bitfont", name + ".json")) as f:
            table = json.load(f)
        _FONTS[name] = (table, _img("bitfont/%s.png" % name))
    return _FONTS[name]


def _text(canvas, font, text, cx, cy, size, base=0, space=15):
    """Lays a line of bitmap-font text centred at (cx, cy), roughly as the game does, to judge the frames."""
    if not os.path.exists(os.path.join(RESOURCES, "bitfont", font + ".json")):
        return
    table, sheet = _font(font)
    frames, index = table["sheet"]["frames"], table["frameIndex"]
    glyphs = []
    for ch in text:
        if ch == " " or str(ord(ch)) not in index:
            glyphs.append((None, space))
            continue
        fr = frames[index[str(ord(ch))] - 1]
        k = size / fr["sourceHeight"]
        glyphs.append((fr, fr["width"] * k + base))
    x = cx - sum(adv for _, adv in glyphs) / 2
    for fr, adv in glyphs:
        if fr:
            k = size / fr["sourceHeight"]
            g = sheet.crop((fr["x"], fr["y"], fr["x"] + fr["width"], fr["y"] + fr["height"]))
            g = g.resize((max(1, round(fr["width"] * k)), max(1, round(fr["height"] * k))), Image.LANCZOS)
            canvas.alpha_composite(g, (round(x), round(cy - size / 2 + fr["sourceY"] * k)))
        x += adv


def _background(w, h):
    path = os.path.join(RESOURCES, "images", "bg1.png")
    if os.path.exists(path):
        return _img("images/bg1.png").resize((w, h), Image.LANCZOS)
    return _sky(w, h)


def _img(rel):
    return Image.open(os.path.join(RESOURCES, rel)).convert("RGBA")


def _sky(w, h):
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(int(255 * (a + (b - a) * t)) for a, b in zip((0.20, 0.55, 0.93), (0.69, 0.88, 1.0)))
        d.line([(0, y), (w, y)], fill=c + (255,))
    return img


def _put(canvas, rel, cx, cy, scale=1.0):
    im = _img(rel)
    if scale != 1.0:
        im = im.resize((round(im.width * scale), round(im.height * scale)), Image.LANCZOS)
    canvas.alpha_composite(im, (round(cx - im.width / 2), round(cy - im.height / 2)))


def _mock_menu():
    c = _background(1280, 720)
    _put(c, "images/titlegame.png", 640, 260)
    bx, by = 640, 720 - 75
    _put(c, "images/framemenu.png", bx, by)
    for name, x, y in (("facebook", -313, 3), ("leaderboard", -172, -40), ("play", -5, -40),
                       ("settings", 163, -43), ("credits", 304, 4)):
        _put(c, "images/button/btn_%s.png" % name, bx + x, by + y)
    _put(c, "images/cursor.png", bx - 172 + 25 + 10, by - 40 + 33 + 10)
    return c


def _mock_dialogs():
    c = _sky(1280, 720)
    ImageDraw.Draw(c).rectangle([0, 0, 1280, 720], fill=None)
    dim = Image.new("RGBA", (1280, 720), (0, 0, 0, 150))
    c.alpha_composite(dim)
    cx, cy = 330, 360
    _put(c, "images/framemes.png", cx, cy, 0.95)
    _text(c, "pleasantly", "NOTICE", cx, cy - 203 * 0.95, 58 * 0.95, -4)
    for k, line in enumerate(("Are you sure you want", "to reset data? All your", "progress will be lost.")):
        _text(c, "amameleta", line, cx, cy + (k - 1) * 70 * 0.95, 48 * 0.95)
    _put(c, "images/button/btn_no.png", cx - 123 * 0.95, cy + 232 * 0.95, 0.95)
    _put(c, "images/button/btn_yes.png", cx + 135 * 0.95, cy + 235 * 0.95, 0.95)
    cx, cy = 960, 200
    _put(c, "images/framepause.png", cx, cy)
    _text(c, "pleasantly", "PAUSED", cx, cy - 115, 58, -4)
    for name, x in (("menu", -124), ("play2", 2), ("replay", 128)):
        _put(c, "images/button/btn_%s.png" % name, cx + x, cy + 16)
    cx, cy = 960, 500
    s = 0.62
    _put(c, "images/framesettings.png", cx, cy, s)
    _text(c, "pleasantly", "SETTINGS", cx, cy - 205 * s, 58 * s, -4)
    _text(c, "amameleta", "Music", cx - 10, cy - 70 * s, 50 * s)
    _text(c, "amameleta", "Sound FX", cx, cy + 10 * s, 50 * s)
    _put(c, "images/check.png", cx + (-150 + 25) * s, cy - 70 * s, s)
    _put(c, "images/uncheck.png", cx + (-150 + 25) * s, cy + 10 * s, s)
    _put(c, "images/button/btn_none1.png", cx, cy + 110 * s, s)
    _text(c, "amameleta", "Reset", cx, cy + 110 * s, 50 * s)
    _put(c, "images/button/btn_ok.png", cx + 3 * s, cy + 236 * s, s)
    return c


def _mock_levels():
    c = _background(1280, 720)
    cx, cy = 640, 360
    _put(c, "images/framelevel.png", cx, cy)
    _text(c, "pleasantly", "WORLD 1", cx, cy - 235, 60, -4)
    _put(c, "images/button/btn_close.png", cx + 375, cy - 237)
    _put(c, "images/button/btn_left.png", cx - 400, cy - 20)
    _put(c, "images/button/btn_right.png", cx + 400, cy - 20)
    for i in range(8):
        col, row = i % 4 + 1, i // 4 + 1
        x, y = cx + 160 * (col - 2.5), cy + 30 + 175 * (row - 1.5)
        _put(c, "images/item.png" if i < 3 else "images/itemlock.png", x, y)
        if i < 3:
            _text(c, "pleasantly", str(i + 1), x, y - 25, 68, -4)
            stars = "images/star1_%d.png" % (3 - i)
            if os.path.exists(os.path.join(RESOURCES, stars)):
                _put(c, stars, x, y + 45)
    for k in range(3):
        _put(c, "images/nav2.png", cx + (k - 1) * 31, cy + 30 + 185, 0.68)
    _put(c, "images/nav1.png", cx - 31, cy + 30 + 185, 0.68)
    for k in range(4):
        _put(c, "images/nav2.png", cx + (k - 1.5) * 41, cy + 320)
    _put(c, "images/nav1.png", cx - 1.5 * 41, cy + 320)
    return c


def _mock_leader_clear():
    c = _sky(1280, 720)
    s = 0.7
    cx, cy = 330, 330
    _put(c, "images/frameleader.png", cx, cy, s)
    _text(c, "pleasantly", "THIS WEEK", cx, cy - 235 * s, 60 * s, -4)
    _put(c, "images/scroll1.png", cx + 300 * s, cy + 25 * s, s)
    _put(c, "images/scroll2.png", cx + 300 * s, cy + (25 - 160 + 36) * s, s)
    for k in range(2):
        ry = cy + (30 - 195 + 70 + 140 * k) * s
        _put(c, "images/frameplayer.png", cx - 20 * s, ry, s)
        left = cx - 20 * s - 290 * s
        if os.path.exists(os.path.join(RESOURCES, "images/star.png")):
            _put(c, "images/star.png", left + 90 * s, ry, s)
        _text(c, "amameleta", str(k + 1), left + 86 * s, ry, 42 * s)
        _text(c, "amameleta", "Player %d" % (k + 1), left + 230 * s, ry - 14 * s, 42 * s)
        _text(c, "amameleta", "0%d500" % (9 - k), left + 480 * s, ry - 14 * s, 42 * s)
        _text(c, "amameleta", "2026-12-22", left + 210 * s, ry + 35 * s, 23 * s)
    _put(c, "images/button/btn_close.png", cx + 375 * s, cy - 237 * s, s)
    _put(c, "images/button/btn_left.png", cx - 400 * s, cy - 20 * s, s)
    _put(c, "images/button/btn_right.png", cx + 400 * s, cy - 20 * s, s)
    cx, cy = 960, 330
    _put(c, "images/framelevelclear.png", cx, cy, s)
    _text(c, "pleasantly", "LEVEL CLEARED", cx, cy - 190 * s, 48 * s, -4)
    for k, (x, y, sc) in enumerate(((-148, -33, 1), (0, -42, 2), (150, -25, 3))):
        rel = "images/star%d.png" % (k + 1)
        if os.path.exists(os.path.join(RESOURCES, rel)):
            _put(c, rel, cx + x * s, cy + y * s, s)
    _text(c, "amameleta", "Score: 01250", cx, cy + 110 * s, 50 * s)
    _text(c, "amameleta", "High score: 02400", cx, cy + 170 * s, 40 * s)
    for name, x in (("menu", -122), ("replay", 4), ("next", 132)):
        _put(c, "images/button/btn_%s.png" % name, cx + x * s, cy + 270 * s, s)
    y = 640
    for x, rel in ((110, "images/scoresframe.png"), (420, "images/jewelryframe.png"),
                   (720, "images/levelframe.png")):
        _put(c, rel, x + 150, y)
        _text(c, "anyong", "00000" if "level" not in rel else "1-3", x + 160, y + 2, 70, 15)
    _put(c, "images/button/btn_upload.png", 1100, y)
    _put(c, "images/button/btn_facebook.png", 1200, y)
    return c


def write(paths):
    font = ImageFont.truetype(FONT, 14)
    big = ImageFont.truetype(FONT, 18)
    mocks = [("main menu", _mock_menu()), ("level select", _mock_levels()),
             ("dialogs", _mock_dialogs()), ("leaderboard, result, HUD", _mock_leader_clear())]
    cell, label, cols = 250, 22, 8
    items = [(p, _img(p)) for p in paths]
    rows = (len(items) + cols - 1) // cols
    mock_w, mock_h = 640, 360
    width = cols * cell
    height = rows * (cell + label) + 2 * (mock_h + 30) + 20
    sheet = Image.new("RGBA", (width, height), (255, 255, 255, 255))
    draw = ImageDraw.Draw(sheet)
    for i, (rel, im) in enumerate(items):
        x, y = (i % cols) * cell, (i // cols) * (cell + label)
        box = checker(cell - 10, cell - 10, 12, (190, 190, 200, 255), (225, 225, 232, 255))
        k = min(1.0, (cell - 10) / im.width, (cell - 10) / im.height)
        shown = im.resize((max(1, round(im.width * k)), max(1, round(im.height * k))), Image.LANCZOS)
        box.alpha_composite(shown, ((box.width - shown.width) // 2, (box.height - shown.height) // 2))
        sheet.paste(box, (x + 5, y + 5))
        name = os.path.basename(rel)[:-4]
        draw.text((x + 5, y + cell - 2), "%s %dx%d" % (name, im.width, im.height), fill=(0, 0, 0, 255), font=font)
    top = rows * (cell + label) + 10
    for i, (title, im) in enumerate(mocks):
        x, y = (i % 2) * (mock_w + 20) + 10, top + (i // 2) * (mock_h + 30)
        sheet.paste(im.resize((mock_w, mock_h), Image.LANCZOS), (x, y + 24))
        draw.text((x, y), title, fill=(0, 0, 0, 255), font=big)
    out = os.path.join(ROOT, "build", "contact_ui.png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    sheet.convert("RGB").save(out)
    for i, (title, im) in enumerate(mocks):
        im.convert("RGB").save(os.path.join(ROOT, "build", "mock_ui_%d.png" % (i + 1)))
    print(out, len(items), "pictures")
