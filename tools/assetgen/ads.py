"""Draws the house-ad pictures, the close button and the interstitial that gemfall-service ships in
server/ads/, from the game's own committed pictures, so every ad shows our game. Deterministic output."""
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

from common import PALETTE, RESOURCES, ROOT

OUT = os.path.join(ROOT, "server", "ads")
# The game draws an ad picture one pixel to a unit of its 1280 x 720 screen: each is made at the size it shows.
# A house ad is a card over the level result, with room around it for its frame to show; the interstitial
# fills the screen.
AD_W, AD_H = 880, 528
SCREEN_W, SCREEN_H = 1280, 720
BOLD = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"
JEWEL = 70  # one frame of images/jewelry_sheet.png


def image(relative):
    return Image.open(os.path.join(RESOURCES, "images", relative)).convert("RGBA")


def rgb(name, alpha=255):
    r, g, b = PALETTE[name]
    return (round(r * 255), round(g * 255), round(b * 255), alpha)


def cover(picture, w, h):
    """Scales and centre-crops a picture so it fills w x h."""
    k = max(w / picture.width, h / picture.height)
    scaled = picture.resize((round(picture.width * k), round(picture.height * k)), Image.LANCZOS)
    x, y = (scaled.width - w) // 2, (scaled.height - h) // 2
    return scaled.crop((x, y, x + w, y + h))


def backdrop(layers, w, h):
    """The game's sky: its backdrop layers stacked, the first one opaque."""
    canvas = cover(image(layers[0]), w, h)
    for layer in layers[1:]:
        canvas.alpha_composite(cover(image(layer), w, h))
    return canvas


def fit(picture, w):
    return picture.resize((w, round(picture.height * w / picture.width)), Image.LANCZOS)


def jewels():
    sheet = image("jewelry_sheet.png")
    return [sheet.crop((x * JEWEL, y * JEWEL, (x + 1) * JEWEL, (y + 1) * JEWEL)) for y in range(2) for x in range(3)]


def shadowed_text(canvas, xy, text, size, fill, anchor="mm"):
    font = ImageFont.truetype(BOLD, size)
    shadow = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).text((xy[0] + 3, xy[1] + 4), text, font=font, fill=(10, 8, 40, 170), anchor=anchor)
    canvas.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(3)))
    ImageDraw.Draw(canvas).text(xy, text, font=font, fill=fill, anchor=anchor, stroke_width=max(2, size // 14),
                                stroke_fill=rgb("panel"))


def badge(canvas, cx, cy, text, k=1.0):
    font = ImageFont.truetype(BOLD, round(34 * k))
    w = ImageDraw.Draw(canvas).textlength(text, font=font) + 60 * k
    h = 32 * k
    d = ImageDraw.Draw(canvas)
    d.rounded_rectangle((cx - w / 2, cy - h, cx + w / 2, cy + h), radius=round(h), fill=rgb("button_green"),
                        outline=rgb("rim"), width=round(5 * k))
    d.text((cx, cy), text, font=font, fill=rgb("text_light"), anchor="mm", stroke_width=max(2, round(2 * k)),
           stroke_fill=(20, 90, 20, 255))


def column(canvas, x, y, order, size=64):
    gems = jewels()
    gap = max(4, round(size / 16))
    for i, n in enumerate(order):
        canvas.alpha_composite(gems[n].resize((size, size), Image.LANCZOS), (x, y + i * (size + gap)))


def save(canvas, name):
    os.makedirs(OUT, exist_ok=True)
    # A palette of 256 colours keeps each picture small enough for a phone to fetch at start-up.
    canvas.convert("RGB").quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(
        os.path.join(OUT, name), optimize=True)


def ad(n, background, tagline, columns):
    """A card laid out on an 800 x 480 grid and drawn at AD_W x AD_H."""
    k = AD_W / 800
    canvas = backdrop(background, AD_W, AD_H)
    veil = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    ImageDraw.Draw(veil).rectangle((0, round(300 * k), AD_W, AD_H), fill=rgb("panel", 150))
    canvas.alpha_composite(veil)
    title = fit(image("titlegame.png"), round(470 * k))
    canvas.alpha_composite(title, ((AD_W - title.width) // 2, round(40 * k)))
    for x, order in columns:
        column(canvas, round(x * k), round(70 * k), order, round(64 * k))
    shadowed_text(canvas, (AD_W // 2, round(340 * k)), tagline, round(40 * k), rgb("text_light"))
    badge(canvas, AD_W // 2, round(420 * k), "PLAY GEMFALL", k)
    ImageDraw.Draw(canvas).rectangle((0, 0, AD_W - 1, AD_H - 1), outline=rgb("rim"), width=round(6 * k))
    save(canvas, "ads%d.png" % n)


def close_button():
    button = image("button/btn_close.png").resize((60, 60), Image.LANCZOS)
    button.save(os.path.join(OUT, "closex.png"), optimize=True)


def interstitial():
    """Laid out on a 960 x 540 grid and drawn at the screen's size."""
    k = SCREEN_W / 960
    canvas = backdrop(["bg1.png", "bg2.png", "bg3.png"], SCREEN_W, SCREEN_H)
    board = fit(image("board.png"), round(300 * k))
    canvas.alpha_composite(board, (round(600 * k), (SCREEN_H - board.height) // 2))
    column(canvas, round(700 * k), round(110 * k), [4, 0, 2], round(70 * k))
    title = fit(image("titlegame.png"), round(500 * k))
    canvas.alpha_composite(title, (round(50 * k), round(70 * k)))
    shadowed_text(canvas, (round(300 * k), round(330 * k)), "Chains, bombs and lightning", round(36 * k),
                  rgb("text_light"))
    shadowed_text(canvas, (round(300 * k), round(380 * k)), "128 levels to win", round(32 * k), rgb("rim"))
    badge(canvas, round(300 * k), round(460 * k), "PLAY NOW", k)
    save(canvas, "interstitial.png")


def main():
    ad(1, ["bg1.png"], "Line up three. Chain them all!", [(40, [0, 1, 2]), (696, [3, 4, 0])])
    ad(2, ["bg1.png", "bg2.png"], "128 levels, three stars each", [(40, [2, 2, 1]), (696, [4, 3, 3])])
    ad(3, ["bg1.png", "bg2.png", "bg3.png"], "Colour bombs and lightning", [(40, [5, 0, 4]), (696, [1, 5, 2])])
    close_button()
    interstitial()


if __name__ == "__main__":
    main()
