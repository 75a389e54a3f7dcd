"""Writes build/fonts_preview.png: each baked bitmap font's sheet, its whole glyph set and sample lines laid out
from its glyph table the way the game lays text out, at the sizes and on the backdrops the game uses them.
Not committed; for looking at."""
import json
import os
import sys

from PIL import Image, ImageDraw, ImageFont

from common import PALETTE, RESOURCES, ROOT, checker

LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WIDTH = 1400


def load(name):
    with open(os.path.join(RESOURCES, "bitfont", name + ".json"), encoding="utf-8") as f:
        table = json.load(f)
    files = [name + ".png"] + ["%s-%d.png" % (name, n + 2) for n in range(len(table["sheet"].get("pages", [])))]
    pages = [Image.open(os.path.join(RESOURCES, "bitfont", f)).convert("RGBA") for f in files]
    return table, pages


def side_by_side(pages):
    """A font's sheet pictures next to one another, 8 pixels apart."""
    out = Image.new("RGBA", (sum(p.width for p in pages) + 8 * (len(pages) - 1), max(p.height for p in pages)))
    x = 0
    for p in pages:
        out.alpha_composite(p, (x, 0))
        x += p.width + 8
    return out


def key_of(ch):
    return "".join(str(b) for b in ch.encode("utf-8"))


def layout(font, text, size=100, base=1, space=14, line_height=40, tint=None):
    """The text as a picture at display size, laid out like the game does: each glyph's trimmed width plus
    base advances the pen, spaces are `space` wide, and each glyph keeps its place in the shared box whose
    vertical centre is on the line."""
    table, pages = font
    frames, index = table["sheet"]["frames"], table["frameIndex"]
    letters = []  # (x, y, frame or None, w, h) in font pixels, y relative to the line's centre
    for n, line in enumerate(text.split("\n")):
        line_y = n * 2 * line_height
        pen, prev_w, prev_h = 0, None, 2
        for ch in line:
            k = key_of(ch)
            if k == "32":
                if prev_w is not None:
                    pen += prev_w + base
                letters.append((pen, line_y - prev_h / 2, None, space, prev_h))
                prev_w = space
                continue
            if k not in index:
                continue
            f = frames[index[k] - 1]
            if prev_w is not None:
                pen += prev_w + base
            top = line_y - f["sourceHeight"] / 2 + f["sourceY"]
            letters.append((pen, top, f, f["width"], f["height"]))
            prev_w, prev_h = f["width"], f["height"]
    if not letters:
        return Image.new("RGBA", (1, 1))
    x0 = min(l[0] for l in letters)
    y0 = min(l[1] for l in letters)
    x1 = max(l[0] + l[3] for l in letters)
    y1 = max(l[1] + l[4] for l in letters)
    canvas = Image.new("RGBA", (int(x1 - x0) + 1, int(y1 - y0) + 1), (0, 0, 0, 0))
    for x, y, f, w, h in letters:
        if f is None:
            continue
        glyph = pages[f.get("page", 1) - 1].crop((f["x"], f["y"], f["x"] + w, f["y"] + h))
        if tint:
            r, g, b, a = glyph.split()
            r, g, b = (c.point(lambda v, t=t: round(v * t)) for c, t in zip((r, g, b), tint))
            glyph = Image.merge("RGBA", (r, g, b, a))
        layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
        layer.paste(glyph, (int(round(x - x0)), int(round(y - y0))))
        canvas = Image.alpha_composite(canvas, layer)
    scale = size / 100.0
    if scale != 1:
        canvas = canvas.resize((max(1, round(canvas.width * scale)), max(1, round(canvas.height * scale))),
                               Image.BILINEAR)
    return canvas


def rgb255(c, a=255):
    return tuple(round(v * 255) for v in c) + (a,)


def sky(w, h):
    top, bottom = PALETTE["sky_top"], PALETTE["sky_bottom"]
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        d.line([(0, y), (w, y)], fill=rgb255(tuple(a + (b - a) * t for a, b in zip(top, bottom))))
    return img


def panel(w, h):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=18, fill=rgb255(PALETTE["rim"]))
    d.rounded_rectangle([5, 5, w - 6, h - 6], radius=14, fill=rgb255(PALETTE["panel"]))
    return img


class Page:
    def __init__(self):
        self.parts = []  # (picture, x, y)
        self.y = 10
        self.label_font = ImageFont.truetype(LABEL_FONT, 18)

    def label(self, text):
        img = Image.new("RGBA", (WIDTH, 26), (255, 255, 255, 255))
        ImageDraw.Draw(img).text((10, 3), text, font=self.label_font, fill=(0, 0, 0, 255))
        self.add(img, 0)

    def add(self, img, x, below=8):
        self.parts.append((img, x, self.y))
        self.y += img.height + below

    def row(self, back, items, below=8):
        """A backdrop with pictures centred at the given x fractions."""
        for img, fx in items:
            back.alpha_composite(img, (max(0, int(back.width * fx - img.width / 2)), (back.height - img.height) // 2))
        self.add(back, 0, below)

    def save(self, path):
        out = Image.new("RGBA", (WIDTH, self.y + 10), (255, 255, 255, 255))
        for img, x, y in self.parts:
            out.alpha_composite(img, (x, y))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        out.convert("RGB").save(path)


def glyph_set(font):
    table, _ = font
    chars = []
    for k in table["frameIndex"]:
        raw = bytes(int(k[i:i + 3]) for i in range(0, len(k), 3)) if len(k) > 3 and int(k[:3]) >= 194 else None
        chars.append(raw.decode("utf-8") if raw else chr(int(k)))
    return "".join(chars)


def wrap_chars(chars, n):
    return "\n".join(chars[i:i + n] for i in range(0, len(chars), n))


def keyboard(font):
    """A row of the name keyboard: 128 x 82.5 keys with 3-unit padding, labels at size 100 (85 medium)."""
    back = Image.new("RGBA", (WIDTH, 170), (15, 15, 15, 255))
    d = ImageDraw.Draw(back)
    rows = [[("q", 100), ("w", 100), ("e", 100), ("Q", 85), ("W", 85), ("\u2191", 100), ("del", 85),
             ("\u2190", 100), ("\u2192", 100), (".?123", 85)],
            [("\u20ac", 100), ("\u00a3", 100), ("\u00a5", 100), ("\u00bf", 100), ("@", 100), ("#", 100),
             ("&", 100), ("space", 85), ("done", 85), ("ABC", 85)]]
    for r, row in enumerate(rows):
        for i, (label, size) in enumerate(row):
            x, y = 10 + i * 128, 3 + r * 82
            d.rectangle([x + 3, y + 3, x + 125, y + 79], fill=(75, 75, 75, 255))
            img = layout(font, label, size=size, base=2, space=15)
            back.alpha_composite(img, (int(x + 64 - img.width / 2), int(y + 41 - img.height / 2)))
    return back


def main():
    fonts = {n: load(n) for n in ("amameleta", "anyong", "pleasantly", "arial")}
    page = Page()
    sample = "Hello, Player! 0123456789 \u20ac\u00a3\u00a5\u00bf"
    for name, font in fonts.items():
        table, pages = font
        sheet = side_by_side(pages)
        f0 = table["sheet"]["frames"][0]
        page.label("%s: sheets %s, %d glyphs, glyph box %dx%d" % (
            name, " + ".join("%dx%d" % p.size for p in pages), len(table["frameIndex"]), f0["sourceWidth"],
            f0["sourceHeight"]))
        back = checker(WIDTH, sheet.height + 8, 16, (90, 90, 100, 255), (120, 120, 130, 255))
        back.alpha_composite(sheet, (4, 4))
        # The whole glyph set at the drawing size, beside the sheet.
        chars = glyph_set(font)
        per_line = {"amameleta": 14, "anyong": 11, "pleasantly": 12, "arial": 20}[name]
        full = layout(font, wrap_chars(chars, per_line), base=2, line_height=70 if name != "arial" else 30)
        sky_back = sky(full.width + 20, full.height + 20)
        sky_back.alpha_composite(full, (10, 10))
        if sky_back.height > back.height:
            sky_back = sky_back.resize((round(sky_back.width * back.height / sky_back.height), back.height))
        back.alpha_composite(sky_back, (sheet.width + 20, (back.height - sky_back.height) // 2))
        page.add(back, 0)

    page.label("the three sample lines in every font, size 45, base 1, space 14 (characters without a glyph are skipped)")
    for name, font in fonts.items():
        items = [(layout(font, t, size=45), fx) for t, fx in (("Score 012345", 0.12), ("LEVEL 12", 0.36),
                                                               (sample, 0.7))]
        page.row(sky(WIDTH, 70), items, below=2)
    am, an, pl, ar = (fonts[n] for n in ("amameleta", "anyong", "pleasantly", "arial"))
    page.label("samples at the sizes the game uses")
    page.row(sky(WIDTH, 90), [(layout(am, "Score 012345", size=50, base=0, space=15), 0.2),
                              (layout(an, "012345", size=70, base=15), 0.5),
                              (layout(pl, "LEVEL 12", size=60, base=-4, space=15), 0.8)])
    back = sky(WIDTH, 330)
    back.alpha_composite(panel(740, 300), (20, 15))
    back.alpha_composite(layout(pl, "LEVEL CLEARED", size=48, base=-4, space=15), (200, 40))
    back.alpha_composite(layout(am, "Score: 01250", size=50, base=0, space=15), (250, 120))
    back.alpha_composite(layout(am, "High score: 03400", size=40, base=0, space=15), (250, 180))
    msg = "Are you sure you want to reset\ndata? All your progress will\nbe lost."
    back.alpha_composite(layout(am, msg, size=38, base=0, space=15, line_height=62), (100, 215))
    back.alpha_composite(layout(pl, "WORLD 3", size=60, base=-4, space=15), (820, 30))
    for i, n in enumerate(("1", "12", "37")):
        tile = panel(140, 155)
        num = layout(pl, n, size=68)
        tile.alpha_composite(num, ((140 - num.width) // 2, 52 - num.height // 2))
        back.alpha_composite(tile, (820 + i * 160, 110))
    row = layout(am, "1   Player_One                 12345", size=42, base=0, space=15)
    back.alpha_composite(row, (800, 275))
    page.add(back, 0)
    page.row(sky(WIDTH, 80), [(layout(am, sample, size=48, base=0, space=15), 0.3),
                              (layout(am, "2026-12-22  Hanoi, VN", size=23, base=0, space=15), 0.8)])
    page.row(sky(WIDTH, 110), [(layout(ar, sample, size=100, base=2, space=15), 0.5)])
    back = sky(WIDTH, 230)
    prompt = layout(ar, "Press any key to config keys for gamepad", size=100, base=2, space=15, tint=(0, 0, 0))
    back.alpha_composite(prompt, ((WIDTH - prompt.width) // 2, 10))
    keyname = layout(ar, "BUTTON_A", size=150, base=2, space=15, tint=(0, 0, 0))
    back.alpha_composite(keyname, (60, 80))
    box = Image.new("RGBA", (380, 70), (0, 0, 0, 178))
    exit_text = layout(ar, "Press BACK again to Exit", size=65)
    box.alpha_composite(exit_text, ((380 - exit_text.width) // 2, (70 - exit_text.height) // 2))
    back.alpha_composite(box, (520, 110))
    tb = Image.new("RGBA", (450, 75), (255, 255, 255, 255))
    name_text = layout(ar, "Player_One|", size=90, base=4, space=15, tint=(0, 0, 0))
    tb.alpha_composite(name_text, (15, (75 - name_text.height) // 2))
    back.alpha_composite(tb, (930, 110))
    page.add(back, 0)
    page.add(keyboard(ar), 0)
    out = os.path.join(ROOT, "build", "fonts_preview.png")
    page.save(out)
    print(out)


if __name__ == "__main__":
    sys.exit(main())
