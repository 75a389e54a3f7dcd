"""The desktop icon at the sizes a desktop's menus and docks ask for: a falling column of three of the game's
jewels on a golden-rimmed indigo tile. Written to packaging/icons/, which the game's package installs."""
import os

import cairo

from common import PALETTE, ROOT, rounded_rect, save_cairo_surface
from game_draw import gold_gradient, shadow_surface, sparkle, surface
from game_jewels import draw_gem

OUT = os.path.join(ROOT, "packaging", "icons")
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
# Drawn on a 256-unit tile and scaled. The column's jewels: red round, yellow triangle, blue diamond.
COLUMN = (1, 4, 3)
# At 32 pixels and below three stones blur together: the icon is then one large jewel.
SINGLE_BELOW = 48


def tile(ctx, size):
    """The rounded indigo tile with its golden rim, lit from the top left like the game's frames."""
    margin, radius, rim = 8.0, 46.0, 10.0
    rounded_rect(ctx, margin, margin, size - 2 * margin, size - 2 * margin, radius)
    ctx.set_source(gold_gradient(0, margin, 0, size - margin))
    ctx.fill()
    inner = margin + rim
    rounded_rect(ctx, inner, inner, size - 2 * inner, size - 2 * inner, radius - rim)
    body = cairo.LinearGradient(0, inner, 0, size - inner)
    body.add_color_stop_rgb(0, *PALETTE["panel_light"])
    body.add_color_stop_rgb(1, *PALETTE["panel"])
    ctx.set_source(body)
    ctx.fill()


def icon(size):
    unit = 256.0
    shape, ctx = surface(size, size)
    ctx.scale(size / unit, size / unit)
    tile(ctx, unit)
    stones, sctx = surface(size, size)
    sctx.scale(size / unit, size / unit)
    if size < SINGLE_BELOW:
        draw_gem(sctx, COLUMN[0], unit / 2, unit / 2, 3.3)
    else:
        for i, kind in enumerate(COLUMN):
            draw_gem(sctx, kind, unit / 2, 57 + i * 71, 1.22)
    # The stones' soft shadow keeps them apart from the tile at every size.
    ctx.identity_matrix()
    ctx.set_source_surface(shadow_surface(stones, max(1, size // 64), 0.6), 0, max(1.0, size / 128))
    ctx.paint()
    ctx.set_source_surface(stones, 0, 0)
    ctx.paint()
    if size >= SINGLE_BELOW:
        ctx.scale(size / unit, size / unit)
        sparkle(ctx, 184, 42, 15)
    return shape


def generate():
    for size in SIZES:
        save_cairo_surface(icon(size), os.path.join(OUT, "%dx%d" % (size, size), "apps", "gemfall.png"))


if __name__ == "__main__":
    generate()
