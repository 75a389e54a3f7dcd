"""Bakes the game's four bitmap fonts into resources/bitfont/: a glyph sheet (N.png) and its glyph table
(N.json) for each, drawn from Debian's free fonts, with each source font's licence beside them."""
import json
import math
import os
import shutil
import sys

import numpy as np

import font_pack
import font_preview
import font_render as fr
from common import out_path, write_png_rgba

FONT_DIR = "/usr/share/fonts"
LIBERATION_BOLD = FONT_DIR + "/truetype/liberation2/LiberationSans-Bold.ttf"
COMFORTAA_BOLD = FONT_DIR + "/truetype/comfortaa/Comfortaa-Bold.ttf"
DOSIS_EXTRABOLD = FONT_DIR + "/opentype/dosis/Dosis-ExtraBold.otf"
BEBAS_BOLD = FONT_DIR + "/opentype/bebas-neue/BebasNeue-Bold.otf"
DEJAVU_BOLD = FONT_DIR + "/truetype/dejavu/DejaVuSans-Bold.ttf"
QUICKSAND_BOLD = FONT_DIR + "/truetype/quicksand/Quicksand-Bold.ttf"

# Licence files: family name -> Debian package whose copyright file carries the licence.
PACKAGES = {
    "LiberationSans": "fonts-liberation2",
    "Comfortaa": "fonts-comfortaa",
    "Dosis": "fonts-dosis",
    "BebasNeue": "fonts-bebas-neue",
    "DejaVu": "fonts-dejavu-core",
    "Quicksand": "fonts-quicksand",
}

DIGITS = "0123456789"
INDIGO_INK = (0.10, 0.09, 0.26)
BROWN_INK = (0.30, 0.13, 0.04)

# Every letter and sign a player's name may hold beyond plain ASCII: Latin-1 and Latin Extended-A (less the
# no-break space and the soft hyphen, which would show as nothing) and the euro sign. The fonts that draw
# names, in the name box and on the lists, carry them all.
NAME_EXTRAS = "".join(chr(c) for c in range(0xA1, 0x180) if c != 0xAD) + "\u20ac"
# The arrows of the keyboard's shift and page keys.
KEY_ARROWS = "\u2190\u2191\u2192"

FONTS = [
    {
        # Scores, labels, dialog messages and leaderboard rows: a round, friendly sans, light on dark ink.
        "name": "amameleta",
        "family": "Comfortaa",
        "file": COMFORTAA_BOLD,
        "chars": "".join(chr(c) for c in range(32, 127) if c not in (94, 96)) + NAME_EXTRAS,
        # The size at which the ASCII glyphs first filled a 512 x 1024 sheet: every text of the game is
        # measured in these pixels, so the size stays and the letters of names take a second sheet.
        "em": 91,
        "sheet_widths": [512, 1024],
        # All glyphs share this box; only its height matters to layout, which centres the capitals on the line.
        "box": (300, 281),
        # Comfortaa has no "ŉ"; Quicksand, as round, lends it.
        "substitutes": {"\u0149": ("Quicksand", QUICKSAND_BOLD)},
        "tabular": False,
        "style": lambda em: fr.Style(
            outline=max(2, round(em * 0.06)),
            outline_rgb=INDIGO_INK,
            stops=[(0.0, (1.00, 1.00, 1.00)), (1.0, (1.00, 0.92, 0.76))],
            shadow_dy=max(1, round(em * 0.035)),
            shadow_alpha=0.45,
            shadow_rgb=INDIGO_INK,
        ),
    },
    {
        # The counters of the play screen: tall condensed digits that stay legible when small.
        "name": "anyong",
        "family": "BebasNeue",
        "file": BEBAS_BOLD,
        "chars": "-" + DIGITS,
        "sheet": (128, 128),
        "tabular": True,
        "style": lambda em: fr.Style(
            outline=max(2, round(em * 0.045)),
            outline_rgb=INDIGO_INK,
            stops=[(0.0, (1.00, 1.00, 1.00)), (0.55, (1.00, 0.98, 0.90)), (1.0, (1.00, 0.86, 0.45))],
        ),
    },
    {
        # Titles, big buttons and level numbers: capitals in gold with a dark rim.
        "name": "pleasantly",
        "family": "Dosis",
        "file": DOSIS_EXTRABOLD,
        "chars": " !\"'+,-.0123456789:;=?ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "sheet": (512, 512),
        "tabular": False,
        "style": lambda em: fr.Style(
            outline=max(2, round(em * 0.07)),
            outline_rgb=BROWN_INK,
            stops=[
                (0.00, (1.00, 0.98, 0.78)),
                (0.42, (1.00, 0.86, 0.36)),
                (0.50, (0.99, 0.74, 0.16)),
                (1.00, (0.92, 0.50, 0.06)),
            ],
            shadow_dy=max(1, round(em * 0.05)),
            shadow_alpha=0.55,
            shadow_rgb=BROWN_INK,
        ),
    },
    {
        # Prompts and the name keyboard: a plain bold sans, white so that a fill colour tints it exactly.
        # Drawn at 40 pixels, the size at which the prompts fit their boxes and the keys their faces.
        "name": "arial",
        "family": "LiberationSans",
        "file": LIBERATION_BOLD,
        "chars": "".join(chr(c) for c in range(32, 127)) + NAME_EXTRAS + KEY_ARROWS,
        "em": 40,
        "sheet_widths": [512, 512],
        "tabular": False,
        # The arrows of the page and shift keys come from DejaVu Sans Bold, whose arrows are as heavy as the
        # letters and reach the height of the capitals; Liberation's are thin and small.
        "substitutes": {"\u2190": ("DejaVu", DEJAVU_BOLD), "\u2191": ("DejaVu", DEJAVU_BOLD),
                        "\u2192": ("DejaVu", DEJAVU_BOLD)},
        # A thin rim only: this font mostly stands on dark keys and boxes or is tinted black, where a wide
        # rim would just make the letters heavier.
        "style": lambda em: fr.Style(
            outline=1,
            outline_rgb=(0.08, 0.08, 0.10),
            stops=[(0.0, (1.0, 1.0, 1.0)), (1.0, (1.0, 1.0, 1.0))],
        ),
    },
]

GAP = 2  # empty pixels around every glyph in a sheet
BOX_MARGIN = 4  # empty pixels around the ink inside a computed glyph box


def key_of(ch):
    """The glyph table key of a character: the decimal values of its UTF-8 bytes, one after the other."""
    return "".join(str(b) for b in ch.encode("utf-8"))


def paint_all(recipe, em):
    """Paints every character of a font at one pixel size; returns the glyphs in character order."""
    font = fr.load(recipe["file"], em)
    style = recipe["style"](em)
    glyphs = []
    for ch in recipe["chars"]:
        sub = recipe.get("substitutes", {}).get(ch)
        face = fr.load(sub[1], em) if sub else font
        if not fr.has_glyph(face, ch):
            raise SystemExit("%s: %s has no glyph for %r" % (recipe["name"], recipe["family"], ch))
        g = fr.paint(face, ch, style)
        if g is None:
            if ch != " ":
                raise SystemExit("%s: no ink for %r" % (recipe["name"], ch))
            g = fr.blank(round(font.getlength(" ")), style.outline_rgb)
        glyphs.append(g)
    if recipe["tabular"]:
        _tabular_digits(recipe["chars"], glyphs, style.outline_rgb)
    return font, glyphs


def _tabular_digits(chars, glyphs, ink_rgb):
    """Widens every digit's frame to the widest digit, centring its ink, so that a number that counts up
    keeps its width and does not jitter."""
    idx = [i for i, ch in enumerate(chars) if ch in DIGITS]
    widest = max(glyphs[i].width for i in idx)
    for i in idx:
        g = glyphs[i]
        extra = widest - g.width
        left = extra // 2
        rgba = np.zeros((g.height, widest, 4), dtype=np.uint8)
        rgba[:, :, :3] = np.round(np.array(ink_rgb) * 255.0).astype(np.uint8)
        rgba[:, left:left + g.width] = g.rgba
        glyphs[i] = fr.Glyph(rgba, g.left - left, g.top)


def fits(recipe, em, sheet):
    _, glyphs = paint_all(recipe, em)
    return font_pack.pack([(g.width, g.height) for g in glyphs], sheet[0], sheet[1], GAP) is not None


def largest_em(recipe):
    """The largest pixel size whose glyphs all pack into the font's sheet."""
    lo, hi = 4, 256
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if fits(recipe, mid, recipe["sheet"]):
            lo = mid
        else:
            hi = mid - 1
    return lo


def smallest_sheet(glyphs, width):
    """The lowest sheet of the given width, in steps of 64 rows, that holds all glyphs: memory and load time
    follow the sheet's pixels, so none are spent on empty rows."""
    sizes = [(g.width, g.height) for g in glyphs]
    height = 64
    while font_pack.pack(sizes, width, height, GAP) is None:
        height += 64
    return width, height


def glyph_box(recipe, font, glyphs):
    """The shared glyph box (width, height) and where the pen origin and baseline lie in it. The baseline is
    placed so that the middle of the capitals sits at the box's vertical centre, which layout puts on the
    line."""
    cap = fr.cap_height(font)
    min_l = min(g.left for g in glyphs)
    max_r = max(g.left + g.width for g in glyphs)
    min_t = min(g.top for g in glyphs)
    max_b = max(g.top + g.height for g in glyphs)
    if "box" in recipe:
        bw, bh = recipe["box"]
        origin_x = (bw - (max_r - min_l)) // 2 - min_l
    else:
        half = max(-cap / 2 - min_t, max_b + cap / 2) + BOX_MARGIN
        bh = 2 * math.ceil(half)
        bw = (max_r - min_l) + 2 * BOX_MARGIN
        origin_x = BOX_MARGIN - min_l
    baseline = (bh + cap) // 2
    if origin_x + min_l < 0 or origin_x + max_r > bw or baseline + min_t < 0 or baseline + max_b > bh:
        raise SystemExit("%s: glyphs do not fit the %dx%d box" % (recipe["name"], bw, bh))
    return bw, bh, origin_x, baseline


def first_page(ch):
    """Whether a glyph goes on the font's first sheet, which the game reads for nearly every text: printable
    ASCII and the key arrows. Names' letters go on a second sheet, read only when one of them is drawn."""
    return " " <= ch <= "~" or ch in KEY_ARROWS


def bake(recipe):
    if "em" in recipe:
        em = recipe["em"]
        font, glyphs = paint_all(recipe, em)
    else:
        em = largest_em(recipe)
        font, glyphs = paint_all(recipe, em)
    bw, bh, origin_x, baseline = glyph_box(recipe, font, glyphs)
    name = recipe["name"]
    chars = recipe["chars"]
    groups = [[i for i, ch in enumerate(chars) if first_page(ch)],
              [i for i, ch in enumerate(chars) if not first_page(ch)]]
    groups = [g for g in groups if g]

    ink = np.round(np.array(recipe["style"](em).outline_rgb) * 255.0).astype(np.uint8)
    frames = [None] * len(chars)
    sizes = []
    for page, members in enumerate(groups):
        sized = [(glyphs[i].width, glyphs[i].height) for i in members]
        if "em" in recipe:
            sheet = smallest_sheet([glyphs[i] for i in members], recipe["sheet_widths"][page])
        else:
            sheet = recipe["sheet"]
        places = font_pack.pack(sized, sheet[0], sheet[1], GAP)
        pixels = np.zeros((sheet[1], sheet[0], 4), dtype=np.uint8)
        pixels[:, :, :3] = ink
        for i, (x, y) in zip(members, places):
            g = glyphs[i]
            pixels[y:y + g.height, x:x + g.width] = g.rgba
            frames[i] = {
                "x": x, "y": y, "width": g.width, "height": g.height,
                "sourceX": origin_x + g.left, "sourceY": baseline + g.top,
                "sourceWidth": bw, "sourceHeight": bh,
            }
            if page > 0:
                frames[i]["page"] = page + 1
        write_png_rgba(page_file(name, page), sheet[0], sheet[1], pixels.tobytes())
        sizes.append(sheet)
        used = sum(w * h for w, h in sized) / float(sheet[0] * sheet[1])
        print("%s: %s %dpx, %d glyphs, sheet %dx%d (%.0f%% ink boxes), glyph box %dx%d"
              % (page_file(name, page), recipe["family"], em, len(members), sheet[0], sheet[1], used * 100,
                 bw, bh))
    _drop_pages_from(name, len(groups))
    index = {key_of(ch): i + 1 for i, ch in enumerate(chars)}
    table = {"sheet": {"frames": frames, "sheetContentWidth": sizes[0][0], "sheetContentHeight": sizes[0][1],
                       "pages": [{"sheetContentWidth": w, "sheetContentHeight": h} for w, h in sizes[1:]]},
             "frameIndex": index}
    with open(out_path("bitfont/%s.json" % name), "w", encoding="utf-8") as f:
        f.write(_table_json(table))


def page_file(name, page):
    """The sheet picture of a page counted from 0: N.png, then N-2.png and so on."""
    return "bitfont/%s.png" % name if page == 0 else "bitfont/%s-%d.png" % (name, page + 1)


def _drop_pages_from(name, first):
    """Removes the sheet pictures of pages a font no longer has."""
    page = max(first, 1)
    while os.path.exists(out_path(page_file(name, page))):
        os.remove(out_path(page_file(name, page)))
        page += 1


def _table_json(table):
    """The table as JSON with one frame per line: small, stable and easy to read in a diff."""
    frames = ",\n".join("    " + json.dumps(fr_, separators=(",", ":")) for fr_ in table["sheet"]["frames"])
    index = ",\n".join("    %s:%d" % (json.dumps(k), v) for k, v in table["frameIndex"].items())
    pages = ""
    if table["sheet"]["pages"]:
        pages = ',\n   "pages": [\n%s\n   ]' % ",\n".join(
            "    " + json.dumps(p, separators=(",", ":")) for p in table["sheet"]["pages"])
    return ('{\n  "sheet": {\n   "frames": [\n%s\n   ],\n   "sheetContentWidth": %d,\n   "sheetContentHeight": %d%s\n'
            '  },\n  "frameIndex": {\n%s\n  }\n}\n'
            % (frames, table["sheet"]["sheetContentWidth"], table["sheet"]["sheetContentHeight"], pages, index))


def copy_licences():
    """Copies the licence of each source family beside the sheets and drops any left from other families."""
    families = sorted({recipe["family"] for recipe in FONTS}
                      | {fam for recipe in FONTS for fam, _ in recipe.get("substitutes", {}).values()})
    wanted = {"LICENSE-%s.txt" % fam for fam in families}
    folder = os.path.dirname(out_path("bitfont/x"))
    for name in sorted(os.listdir(folder)):
        if name.startswith("LICENSE-") and name not in wanted:
            os.remove(os.path.join(folder, name))
    for fam in families:
        shutil.copyfile("/usr/share/doc/%s/copyright" % PACKAGES[fam], out_path("bitfont/LICENSE-%s.txt" % fam))


def main():
    only = set(sys.argv[1:])
    for recipe in FONTS:
        if not only or recipe["name"] in only:
            bake(recipe)
    copy_licences()
    font_preview.main()


if __name__ == "__main__":
    sys.exit(main())
