"""Generates the gameplay pictures under resources/images/ (jewels, breaks, board, sky, clouds, play screen
pieces, stars, press ring, particle textures) and a contact sheet of them in build/contact_game.png."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from common import RESOURCES, ROOT  # noqa: E402
import game_hud  # noqa: E402
import game_jewels  # noqa: E402
import game_sky  # noqa: E402

# Every picture this script writes: size, and the frame size of sprite sheets.
FILES = {
    "images/jewelry_sheet.png": (210, 140, (70, 70)),
    "images/jewelry_special_sheet.png": (210, 140, (70, 70)),
    "images/board.png": (708, 684, None),
    "images/bg1.png": (1280, 720, None),
    "images/bg2.png": (1280, 720, None),
    "images/bg3.png": (1280, 720, None),
    "images/framehit1.png": (151, 240, None),
    "images/framehit2.png": (151, 240, None),
    "images/completebar1.png": (59, 372, None),
    "images/completebar2.png": (27, 324, None),
    "images/mask_completebar.png": (27, 324, None),
    "images/star.png": (93, 97, None),
    "images/star1.png": (107, 111, None),
    "images/star2.png": (155, 150, None),
    "images/star3.png": (107, 111, None),
    "images/round.png": (80, 80, None),
    "images/particle/spark.png": (32, 32, None),
    "images/particle/star.png": (32, 32, None),
    "images/particle/dot.png": (16, 16, None),
    "images/particle/bubble.png": (32, 32, None),
}
for _i in range(1, 7):
    FILES["images/break_%d_sheet.png" % _i] = (450, 300, (150, 150))
for _k, (_w, _h) in game_sky.CLOUDS.items():
    FILES["images/cloud%d.png" % _k] = (_w, _h, None)
for _n in range(1, 21):
    FILES["images/bg/%d.png" % _n] = (1280, 720, None)
for _k in range(4):
    FILES["images/star1_%d.png" % _k] = (128, 43, None)


def check_sizes():
    from PIL import Image

    bad = 0
    for rel, (w, h, _) in FILES.items():
        with Image.open(os.path.join(RESOURCES, rel)) as img:
            if img.size != (w, h) or img.mode != "RGBA":
                print("wrong size or mode: %s is %s %s, wants %dx%d RGBA" % (rel, img.size, img.mode, w, h),
                      file=sys.stderr)
                bad += 1
    return bad


def play_mockup():
    """The play screen roughly as the game lays it out, to judge the pictures together."""
    import random

    from PIL import Image

    def img(rel):
        return Image.open(os.path.join(RESOURCES, "images", rel)).convert("RGBA")

    def put(canvas, im, cx, cy, s=1.0, alpha=1.0):
        if s != 1.0:
            im = im.resize((max(1, int(im.width * s)), max(1, int(im.height * s))), Image.LANCZOS)
        if alpha < 1.0:
            a = im.getchannel("A").point(lambda v: int(v * alpha))
            im = im.copy()
            im.putalpha(a)
        canvas.alpha_composite(im, (int(round(cx - im.width / 2)), int(round(cy - im.height / 2))))

    def pair(a, b, off):
        A, B = img(a), img(b)
        x0, x1 = min(-A.width / 2, off[0] - B.width / 2), max(A.width / 2, off[0] + B.width / 2)
        y0, y1 = min(-A.height / 2, off[1] - B.height / 2), max(A.height / 2, off[1] + B.height / 2)
        g = Image.new("RGBA", (int(x1 - x0), int(y1 - y0)))
        g.alpha_composite(A, (int(-A.width / 2 - x0), int(-A.height / 2 - y0)))
        g.alpha_composite(B, (int(off[0] - B.width / 2 - x0), int(off[1] - B.height / 2 - y0)))
        return g

    def backdrop(sky):
        c = img(sky).copy()
        put(c, img("cloud2.png"), 250, 30)
        put(c, pair("cloud4.png", "cloud3.png", (100, -20)), 200, 350)
        put(c, pair("cloud6.png", "cloud5.png", (80, -20)), 1020, 100)
        put(c, img("cloud1.png"), 600, 200)
        put(c, img("cloud1.png"), 60, 550, 0.5)
        c.alpha_composite(img("bg2.png"))
        put(c, img("cloud2.png"), 900, 480, 0.9)
        c.alpha_composite(img("bg3.png"))
        put(c, pair("cloud6.png", "cloud5.png", (80, -20)), 700, 500, 0.6)
        return c

    sheet = img("jewelry_sheet.png")
    special = img("jewelry_special_sheet.png")
    jewel = [None] + [sheet.crop(((k % 3) * 70, (k // 3) * 70, (k % 3) * 70 + 70, (k // 3) * 70 + 70))
                      for k in range(6)]
    r = random.Random(7)
    out = []
    for sky in ("bg1.png", "bg/3.png", "bg/7.png", "bg/16.png"):
        c = backdrop(sky)
        put(c, img("board.png"), 690, 360)
        for row in range(4, 13):
            for col in range(1, 10):
                if row >= 8 or (row >= 6 and r.random() < 0.5):
                    x, y = 690 + 70 * (col - 5), 255 + 70 * (row - 6.5)
                    v = r.randint(1, 5)
                    put(c, jewel[v], x, y)
        put(c, special.crop((0, 0, 70, 70)), 690 + 70 * -2, 255 + 70 * 1.5)
        put(c, jewel[6], 690 + 70 * 1, 255 + 70 * -1.5)
        # Next-column window: its top centre at (170, 400).
        win = Image.new("RGBA", (151, 240))
        back = img("framehit1.png")
        black = Image.new("RGBA", back.size, (0, 0, 0, 255))
        black.putalpha(back.getchannel("A").point(lambda v: int(v * 0.6)))
        win.alpha_composite(black)
        for i, v in enumerate((2, 4, 1)):
            put(win, jewel[v], 75.5 - 60, 120 - 70 + 70 * i)
        put(win, img("framehit2.png"), 75.5, 120, alpha=0.9)
        for i, v in enumerate((3, 5, 3)):
            put(win, jewel[v], 75.5 + 30, 120 - 70 + 70 * i)
        c.alpha_composite(win, (170 - 75, 400))
        bx, by = 1150, 310
        put(c, img("completebar1.png"), bx, by)
        fill = img("completebar2.png")
        shown = fill.crop((0, 140, 27, 324))
        c.alpha_composite(shown, (int(bx - 1 - 13.5), int(by - 6 - 162 + 140)))
        put(c, img("star.png"), bx, by + 246)
        out.append(c)
    return out


def contact_sheet():
    from PIL import Image, ImageDraw, ImageFont

    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 13)
    items = []
    for rel, (w, h, grid) in FILES.items():
        img = Image.open(os.path.join(RESOURCES, rel)).convert("RGBA")
        name = rel[len("images/"):]
        if grid:
            fw, fh = grid
            cols = w // fw
            for k in range((w // fw) * (h // fh)):
                x, y = (k % cols) * fw, (k // cols) * fh
                items.append(("%s #%d" % (name, k + 1), img.crop((x, y, x + fw, y + fh))))
        else:
            items.append(("%s %dx%d" % (name, w, h), img))
    thumb, label, columns = 200, 22, 8
    mocks = play_mockup()
    mw, mh = 800, 450
    top = 2 * (mh + 10)
    rows = (len(items) + columns - 1) // columns
    sheet = Image.new("RGBA", (columns * thumb, top + rows * (thumb + label)), (255, 255, 255, 255))
    for i, m in enumerate(mocks):
        sheet.paste(m.resize((mw, mh), Image.LANCZOS), ((i % 2) * (mw + 0), (i // 2) * (mh + 10)))
    draw = ImageDraw.Draw(sheet)
    for i, (name, img) in enumerate(items):
        x, y = (i % columns) * thumb, top + (i // columns) * (thumb + label)
        cell = Image.new("RGBA", (thumb - 8, thumb - 8), (52, 60, 120, 255))
        cd = ImageDraw.Draw(cell)
        for yy in range(0, cell.height, 12):
            for xx in range(0, cell.width, 12):
                if (xx // 12 + yy // 12) % 2:
                    cd.rectangle([xx, yy, xx + 11, yy + 11], fill=(72, 80, 145, 255))
        scale = min(1.0, cell.width / img.width, cell.height / img.height)
        shown = img.resize((max(1, int(img.width * scale)), max(1, int(img.height * scale))), Image.LANCZOS)
        cell.alpha_composite(shown, ((cell.width - shown.width) // 2, (cell.height - shown.height) // 2))
        sheet.paste(cell, (x + 4, y + 4))
        draw.text((x + 4, y + thumb - 2), name, fill=(0, 0, 0, 255), font=font)
    path = os.path.join(ROOT, "build", "contact_game.png")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sheet.convert("RGB").save(path)
    return path


def main():
    game_jewels.generate()
    game_hud.generate()
    game_sky.generate()
    bad = check_sizes()
    if bad:
        return 1
    print("%d gameplay pictures written; contact sheet %s" % (len(FILES), contact_sheet()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
