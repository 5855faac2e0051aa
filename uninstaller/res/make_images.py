#!/usr/bin/python3
"""Draws the images of the uninstaller's window (uninstaller/res/pack/img/).

    /usr/bin/python3 make_images.py [OUTPUT_FOLDER]

Needs Pillow and the WenQuanYi Micro Hei font (Debian: python3-pil, fonts-wqy-microhei); the
PNGs it writes are kept in the tree, so a build never runs it. Everything is drawn at twice
the size and scaled down, which smooths the edges. Sizes follow the controls of
xml/main.xml: the buttons' strips hold four frames side by side (normal, hover, pressed,
disabled) of the button's size. The three page backgrounds are drawn for the 650 x 450 pages
and saved at the sizes the pack has for them (PAGE_IMAGE_SIZES); the window stretches each back
to its page.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SCALE = 2
FONT_FILE = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
W, H = 650, 450
PAGE_IMAGE_SIZES = {
    "bg_unload1.png": (763, 537),
    "bg_unload2.png": (763, 537),
    "bg_unload3.png": (736, 537),
}

BLUE = (37, 99, 235)
INDIGO = (79, 70, 229)
DEEP_BLUE = (23, 37, 84)
DEEP_INDIGO = (49, 46, 129)
INK = (17, 24, 39)
GREY = (75, 85, 99)
LIGHT_GREY = (107, 114, 128)
BORDER = (229, 231, 235)
WHITE = (255, 255, 255)
RED = (220, 38, 38)
PRODUCT = "Velmora浏览器"


def font(size):
    return ImageFont.truetype(FONT_FILE, size * SCALE)


def canvas(width, height, colour=(0, 0, 0, 0)):
    image = Image.new("RGBA", (width * SCALE, height * SCALE), colour)
    return image, ImageDraw.Draw(image)


def finish(image, size=None):
    """Scaled down to design units, or to `size` in pixels."""
    return image.resize(size or (image.width // SCALE, image.height // SCALE), Image.LANCZOS)


def s(*values):
    """Design units to drawing units."""
    return [v * SCALE for v in values]


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def gradient(width, height, start, end, diagonal=True):
    """A linear gradient from the top left (or top) to the bottom right (or bottom)."""
    small = Image.new("RGB", (64, 64))
    pixels = small.load()
    for y in range(64):
        for x in range(64):
            t = (x + y) / 126.0 if diagonal else y / 63.0
            pixels[x, y] = mix(start, end, t)
    return small.resize((width * SCALE, height * SCALE), Image.BICUBIC).convert("RGBA")


def soft_circles(image, circles):
    """Translucent white circles (x, y, radius, alpha) over an image, for depth."""
    layer = Image.new("RGBA", image.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    for x, y, r, alpha in circles:
        draw.ellipse(s(x - r, y - r, x + r, y + r), fill=(255, 255, 255, alpha))
    image.alpha_composite(layer)


def text(draw, xy, value, size, colour, anchor="la", bold=False):
    draw.text(s(*xy), value, font=font(size), fill=colour, anchor=anchor,
              stroke_width=SCALE // 2 if bold else 0, stroke_fill=colour)


def logo(image, cx, cy, radius):
    """The product mark: a white disc with a two-tone "V"."""
    layer = Image.new("RGBA", image.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    shadow = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).ellipse(s(cx - radius, cy - radius + 4, cx + radius, cy + radius + 4),
                                   fill=(15, 23, 42, 70))
    image.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(6 * SCALE)))
    draw.ellipse(s(cx - radius, cy - radius, cx + radius, cy + radius), fill=WHITE + (255,))
    r = radius * 0.55
    left = [(cx - r, cy - r * 0.7), (cx - r * 0.45, cy - r * 0.7), (cx, cy + r * 0.35),
            (cx - r * 0.2, cy + r * 0.85)]
    right = [(cx + r, cy - r * 0.7), (cx + r * 0.45, cy - r * 0.7), (cx - r * 0.2, cy + r * 0.85),
             (cx + r * 0.1, cy + r * 0.85)]
    draw.polygon([tuple(s(*p)) for p in (left[0], left[1], left[2], left[3])], fill=BLUE + (255,))
    draw.polygon([tuple(s(*p)) for p in (right[0], right[1], right[3], right[2])],
                 fill=INDIGO + (255,))
    image.alpha_composite(layer)


def check_badge(image, cx, cy, radius):
    layer = Image.new("RGBA", image.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    draw.ellipse(s(cx - radius, cy - radius, cx + radius, cy + radius), fill=WHITE + (255,))
    inner = radius - 7
    draw.ellipse(s(cx - inner, cy - inner, cx + inner, cy + inner), fill=(16, 185, 129, 255))
    points = [(cx - inner * 0.45, cy + inner * 0.02), (cx - inner * 0.1, cy + inner * 0.36),
              (cx + inner * 0.48, cy - inner * 0.3)]
    draw.line([tuple(s(*p)) for p in points], fill=WHITE + (255,), width=int(4.5 * SCALE),
              joint="curve")
    for p in (points[0], points[2]):
        r = 2.2
        draw.ellipse(s(p[0] - r, p[1] - r, p[0] + r, p[1] + r), fill=WHITE + (255,))
    image.alpha_composite(layer)


def light_page(header_height=176):
    """A white page with a gradient header band and a thin border."""
    image, draw = canvas(W, H, WHITE + (255,))
    band = gradient(W, header_height, BLUE, INDIGO)
    image.alpha_composite(band, (0, 0))
    soft_circles(image, [(560, 10, 120, 22), (640, 150, 70, 18), (40, 170, 60, 14)])
    draw = ImageDraw.Draw(image)
    draw.rectangle(s(0, 0, W - 0.5, H - 0.5), outline=BORDER + (255,), width=SCALE)
    return image, draw


def confirm_page(size):
    image, draw = light_page()
    logo(image, 86, 88, 38)
    draw = ImageDraw.Draw(image)
    text(draw, (146, 60), PRODUCT, 28, WHITE, bold=True)
    text(draw, (148, 104), "版本 6.2.6.10", 15, (224, 231, 255))
    text(draw, (60, 214), "确定要卸载 " + PRODUCT + " 吗？", 22, INK, bold=True)
    text(draw, (60, 256), "卸载将删除浏览器的程序文件、桌面与开始菜单快捷方式和任务栏固定项，", 14, GREY)
    text(draw, (60, 280), "浏览器在本机保存的设置与缓存也会一并清除。", 14, GREY)
    return finish(image, size)


def farewell_page(size):
    image, draw = light_page()
    check_badge(image, 325, 88, 40)
    draw = ImageDraw.Draw(image)
    text(draw, (325, 220), "卸载完成", 24, INK, anchor="mm", bold=True)
    text(draw, (325, 262), "感谢您一直以来对 " + PRODUCT + " 的支持，", 15, GREY, anchor="mm")
    text(draw, (325, 288), "期待与您再次相遇。", 15, GREY, anchor="mm")
    return finish(image, size)


def progress_page(size):
    image = gradient(W, H, DEEP_INDIGO, DEEP_BLUE)
    soft_circles(image, [(90, 60, 140, 12), (600, 380, 160, 10), (560, 60, 50, 12)])
    draw = ImageDraw.Draw(image)
    text(draw, (325, 70), "正在卸载 " + PRODUCT, 24, WHITE, anchor="mm", bold=True)
    text(draw, (325, 108), "请稍候，这只需要一点时间", 15, (199, 210, 254), anchor="mm")
    # A browser window being folded away.
    layer = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ld = ImageDraw.Draw(layer)
    x0, y0, x1, y1 = 215, 150, 435, 330
    ld.rounded_rectangle(s(x0, y0, x1, y1), radius=14 * SCALE, fill=(255, 255, 255, 34),
                         outline=(255, 255, 255, 120), width=2 * SCALE)
    ld.line(s(x0, y0 + 34, x1, y0 + 34), fill=(255, 255, 255, 90), width=2 * SCALE)
    for i, colour in enumerate([(248, 113, 113), (251, 191, 36), (52, 211, 153)]):
        cx = x0 + 22 + i * 18
        ld.ellipse(s(cx - 5, y0 + 12, cx + 5, y0 + 22), fill=colour + (230,))
    ld.rounded_rectangle(s(x0 + 24, y0 + 56, x1 - 24, y0 + 68), radius=6 * SCALE,
                         fill=(255, 255, 255, 70))
    ld.rounded_rectangle(s(x0 + 24, y0 + 80, x1 - 90, y0 + 92), radius=6 * SCALE,
                         fill=(255, 255, 255, 50))
    # The bin the window goes into.
    bx, by = 325, 262
    ld.rounded_rectangle(s(bx - 30, by - 20, bx + 30, by + 52), radius=8 * SCALE,
                         fill=(96, 165, 250, 255))
    ld.rounded_rectangle(s(bx - 38, by - 32, bx + 38, by - 22), radius=4 * SCALE,
                         fill=(191, 219, 254, 255))
    ld.rounded_rectangle(s(bx - 12, by - 40, bx + 12, by - 30), radius=3 * SCALE,
                         fill=(191, 219, 254, 255))
    for dx in (-14, 0, 14):
        ld.rounded_rectangle(s(bx + dx - 3, by - 8, bx + dx + 3, by + 40), radius=3 * SCALE,
                             fill=(219, 234, 254, 255))
    image.alpha_composite(layer)
    # The track of the progress bar along the bottom edge; the bar's fill runs over it.
    track = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(track).rectangle(s(0, 440, W, H), fill=(255, 255, 255, 46))
    image.alpha_composite(track)
    return finish(image, size)


def button_strip(width, height, label, style):
    """Four frames: normal, hover, pressed, disabled."""
    strip = Image.new("RGBA", (4 * width * SCALE, height * SCALE), (0, 0, 0, 0))
    for frame in range(4):
        image, draw = canvas(width, height)
        box = (3, 3, width - 3, height - 3)
        if style == "primary":
            fills = [(BLUE, INDIGO), (59, 130, 246), (29, 78, 216), (203, 213, 225)]
            fill = fills[frame]
            if frame == 0:
                body = gradient(width, height, BLUE, INDIGO)
            else:
                body = Image.new("RGBA", image.size, fill + (255,))
            mask = Image.new("L", image.size, 0)
            ImageDraw.Draw(mask).rounded_rectangle(s(*box), radius=12 * SCALE, fill=255)
            if frame != 3:
                shadow = Image.new("RGBA", image.size, (0, 0, 0, 0))
                ImageDraw.Draw(shadow).rounded_rectangle(s(box[0], box[1] + 2, box[2], box[3] + 1),
                                                         radius=12 * SCALE, fill=(37, 99, 235, 60))
                image.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(2 * SCALE)))
            image.paste(body, (0, 0), mask)
            colour = WHITE if frame != 3 else (241, 245, 249)
        else:
            fills = [WHITE, (254, 242, 242), (254, 226, 226), (243, 244, 246)]
            borders = [(209, 213, 219), (252, 165, 165), (248, 113, 113), (229, 231, 235)]
            draw.rounded_rectangle(s(*box), radius=12 * SCALE, fill=fills[frame] + (255,),
                                   outline=borders[frame] + (255,), width=int(1.5 * SCALE))
            colour = [RED, RED, (185, 28, 28), (156, 163, 175)][frame]
        draw = ImageDraw.Draw(image)
        text(draw, (width / 2, height / 2 + 0.5), label, 18 if height > 40 else 13, colour,
             anchor="mm", bold=True)
        strip.alpha_composite(image, (frame * width * SCALE, 0))
    return finish(strip)


def close_glyph():
    image, draw = canvas(16, 16)
    draw.line(s(3.5, 3.5, 12.5, 12.5), fill=WHITE + (235,), width=int(1.8 * SCALE))
    draw.line(s(12.5, 3.5, 3.5, 12.5), fill=WHITE + (235,), width=int(1.8 * SCALE))
    return finish(image)


def flat_bar(colour):
    # The bar is stretched far beyond its 10 pixels and shows only its top rows: one colour.
    return Image.new("RGBA", (30, 10), colour)


def small_strip(size, draw_frame):
    strip = Image.new("RGBA", (4 * size * SCALE, size * SCALE), (0, 0, 0, 0))
    for frame in range(4):
        image, draw = canvas(size, size)
        draw_frame(draw, frame)
        strip.alpha_composite(image, (frame * size * SCALE, 0))
    return finish(strip)


def box_frame(checked, round_box):
    def draw_frame(draw, frame):
        edge = [(156, 163, 175), BLUE, INDIGO, (209, 213, 219)][frame]
        fill = edge if checked else WHITE
        box = s(1.5, 1.5, 14.5, 14.5)
        if round_box:
            draw.ellipse(box, fill=fill + (255,), outline=edge + (255,), width=int(1.5 * SCALE))
            if checked:
                draw.ellipse(s(5, 5, 11, 11), fill=WHITE + (255,))
        else:
            draw.rounded_rectangle(box, radius=3 * SCALE, fill=fill + (255,),
                                   outline=edge + (255,), width=int(1.5 * SCALE))
            if checked:
                draw.line([tuple(s(4.5, 8)), tuple(s(7, 10.5)), tuple(s(11.5, 5.5))],
                          fill=WHITE + (255,), width=int(1.8 * SCALE), joint="curve")
    return draw_frame


def dark_close_glyph():
    image, draw = canvas(16, 16)
    draw.line(s(3.5, 3.5, 12.5, 12.5), fill=GREY + (255,), width=int(1.6 * SCALE))
    draw.line(s(12.5, 3.5, 3.5, 12.5), fill=GREY + (255,), width=int(1.6 * SCALE))
    return finish(image)


def small_logo():
    image, draw = canvas(24, 24)
    logo(image, 12, 12, 11)
    return finish(image)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "pack", "img")
    os.makedirs(out, exist_ok=True)
    images = {
        "bg_unload1.png": confirm_page(PAGE_IMAGE_SIZES["bg_unload1.png"]),
        "bg_unload2.png": progress_page(PAGE_IMAGE_SIZES["bg_unload2.png"]),
        "bg_unload3.png": farewell_page(PAGE_IMAGE_SIZES["bg_unload3.png"]),
        "btn_unload.png": button_strip(210, 56, "卸载", "outline"),
        "btn_continue.png": button_strip(210, 56, "继续使用", "primary"),
        "btn_goodbye.png": button_strip(262, 70, "完成", "primary"),
        "btnclose.png": close_glyph(),
        "progb.png": flat_bar((0, 0, 0, 0)),
        "progf.png": flat_bar((96, 165, 250, 255)),
        # The message-box layouts' images.
        "btnb.png": button_strip(100, 32, "确定", "primary"),
        "btnw.png": button_strip(100, 32, "取消", "outline"),
        "close.png": dark_close_glyph(),
        "check.png": small_strip(16, box_frame(True, True)),
        "uncheck.png": small_strip(16, box_frame(False, True)),
        "checkbox.png": small_strip(16, box_frame(True, False)),
        "uncheckbox.png": small_strip(16, box_frame(False, False)),
        "smlogo.png": small_logo(),
    }
    for name, image in images.items():
        image.save(os.path.join(out, name), optimize=True)
        print(name, image.size)


if __name__ == "__main__":
    main()
