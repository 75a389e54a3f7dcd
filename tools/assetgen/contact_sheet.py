"""Writes build/contact_sheet.png: every picture under resources/ with its name and size, and every frame of
each sprite sheet on its own, over a checkerboard so transparency shows. Not committed; for looking at."""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

from common import RESOURCES, ROOT, checker

# Sprite sheets and their frame size, so each frame is shown apart.
GRIDS = {
    "images/jewelry_sheet.png": (70, 70),
    "images/jewelry_special_sheet.png": (70, 70),
}
for i in range(1, 7):
    GRIDS["images/break_%d_sheet.png" % i] = (150, 150)

THUMB = 220
LABEL = 30
COLUMNS = 8


def tiles():
    for base, _, files in sorted(os.walk(os.path.join(RESOURCES, "images"))):
        for name in sorted(files):
            if not name.endswith(".png"):
                continue
            rel = os.path.relpath(os.path.join(base, name), RESOURCES)
            img = Image.open(os.path.join(RESOURCES, rel)).convert("RGBA")
            grid = GRIDS.get(rel)
            if grid:
                fw, fh = grid
                for k in range(max(1, (img.width // fw) * (img.height // fh))):
                    x, y = (k % (img.width // fw)) * fw, (k // (img.width // fw)) * fh
                    yield "%s #%d" % (rel[7:], k + 1), img.crop((x, y, x + fw, y + fh))
            else:
                yield "%s %dx%d" % (rel[7:], img.width, img.height), img
    splash = os.path.join(RESOURCES, "Default-Landscape@2x.png")
    if os.path.exists(splash):
        img = Image.open(splash).convert("RGBA")
        yield "Default-Landscape@2x %dx%d" % img.size, img


def main():
    items = list(tiles())
    rows = (len(items) + COLUMNS - 1) // COLUMNS
    sheet = Image.new("RGBA", (COLUMNS * THUMB, rows * (THUMB + LABEL)), (255, 255, 255, 255))
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 13)
    draw = ImageDraw.Draw(sheet)
    for i, (label, img) in enumerate(items):
        x, y = (i % COLUMNS) * THUMB, (i // COLUMNS) * (THUMB + LABEL)
        cell = checker(THUMB - 10, THUMB - 10)
        scale = min(1.0, (THUMB - 10) / img.width, (THUMB - 10) / img.height)
        shown = img.resize((max(1, int(img.width * scale)), max(1, int(img.height * scale))), Image.LANCZOS)
        cell.alpha_composite(shown, ((cell.width - shown.width) // 2, (cell.height - shown.height) // 2))
        sheet.paste(cell, (x + 5, y + 5))
        draw.text((x + 5, y + THUMB), label, fill=(0, 0, 0, 255), font=font)
    out = os.path.join(ROOT, "build", "contact_sheet.png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    sheet.save(out)
    print(out, len(items), "pictures and frames")


if __name__ == "__main__":
    sys.exit(main())
