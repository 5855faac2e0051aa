#!/usr/bin/env python3
"""Draws the images of the UI test pack (tests/ui/host/pack/img/) with the standard library.

    make_pack_images.py [OUTPUT_FOLDER]

Shapes are anti-aliased by 4 x 4 supersampling and stored as 32-bit RGBA PNGs. Strips hold
four frames side by side in the order the controls use them: normal, hover, pressed, disabled.
The state colours are fixed here and in the tests (ui_host_test_support.h), which look for
them on the window's canvas.
"""
import math
import os
import struct
import sys
import zlib

# Colours: (red, green, blue, alpha).
BLUE = [(0x2D, 0x7F, 0xF9, 255), (0x4B, 0x93, 0xFA, 255), (0x1F, 0x6A, 0xD9, 255), (0xB8, 0xC4, 0xD6, 255)]
LIGHT = [(0xFF, 0xFF, 0xFF, 255), (0xF2, 0xF4, 0xF7, 255), (0xE4, 0xE7, 0xEC, 255), (0xF9, 0xFA, 0xFB, 255)]
LIGHT_BORDER = [(0xD0, 0xD5, 0xDD, 255), (0xB0, 0xB8, 0xC4, 255), (0x98, 0xA2, 0xB3, 255), (0xE4, 0xE7, 0xEC, 255)]
GLYPH = [(0x66, 0x70, 0x85, 255), (0x1D, 0x29, 0x39, 255), (0xD9, 0x2D, 0x20, 255), (0xD0, 0xD5, 0xDD, 255)]
CLOSE_BACK = [None, (0xF2, 0xF4, 0xF7, 255), (0xFE, 0xE4, 0xE2, 255), None]
WHITE = (0xFF, 0xFF, 0xFF, 255)
TRACK = (0xE4, 0xE7, 0xEC, 255)
SAMPLES = 4


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]   # premultiplied

    def paint(self, colour, inside, box=None):
        """Paints colour over every pixel by the share of its subsamples for which inside(x, y)
        holds; box = (x0, y0, x1, y1) limits the pixels visited."""
        if colour is None:
            return
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        r, g, b, a = (c / 255.0 for c in colour)
        step = 1.0 / SAMPLES
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                            hits += 1
                if not hits:
                    continue
                cover = a * hits / (SAMPLES * SAMPLES)
                p = self.pixels[py * self.width + px]
                keep = 1.0 - cover
                p[0] = r * cover + p[0] * keep
                p[1] = g * cover + p[1] * keep
                p[2] = b * cover + p[2] * keep
                p[3] = cover + p[3] * keep

    def png(self):
        rows = []
        for y in range(self.height):
            row = bytearray([0])
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                if a <= 0:
                    row += b"\0\0\0\0"
                    continue
                row += bytes(min(255, int(round(c / a * 255))) for c in (r, g, b))
                row.append(min(255, int(round(a * 255))))
            rows.append(bytes(row))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def rounded_rect(x, y, w, h, radius):
    """inside(px, py) for a rounded rectangle."""
    def inside(px, py):
        if px < x or py < y or px > x + w or py > y + h:
            return False
        cx = min(max(px, x + radius), x + w - radius)
        cy = min(max(py, y + radius), y + h - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius
    return inside


def circle(cx, cy, radius):
    return lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius


def thick_line(points, width):
    """inside(px, py) for a polyline of the given stroke width with round joins."""
    half = width / 2.0

    def distance(px, py, a, b):
        ax, ay = a
        bx, by = b
        dx, dy = bx - ax, by - ay
        t = ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)
        t = min(1.0, max(0.0, t))
        return math.hypot(px - (ax + t * dx), py - (ay + t * dy))

    def inside(px, py):
        return any(distance(px, py, points[i], points[i + 1]) <= half for i in range(len(points) - 1))
    return inside


def frame_box(i, w, h):
    return (i * w, 0, i * w + w, h)


def button_strip(fills, borders, w=120, h=36, radius=6):
    canvas = Canvas(4 * w, h)
    for i in range(4):
        x = i * w
        if borders:
            canvas.paint(borders[i], rounded_rect(x + 0.5, 0.5, w - 1, h - 1, radius), frame_box(i, w, h))
            canvas.paint(fills[i], rounded_rect(x + 1.5, 1.5, w - 3, h - 3, radius - 1), frame_box(i, w, h))
        else:
            canvas.paint(fills[i], rounded_rect(x + 0.5, 0.5, w - 1, h - 1, radius), frame_box(i, w, h))
    return canvas


def close_strip(size=16):
    canvas = Canvas(4 * size, size)
    for i in range(4):
        x = i * size
        canvas.paint(CLOSE_BACK[i], rounded_rect(x, 0, size, size, 4), frame_box(i, size, size))
        a, b = 4.5, size - 4.5
        canvas.paint(GLYPH[i], thick_line([(x + a, a), (x + b, b)], 1.6), frame_box(i, size, size))
        canvas.paint(GLYPH[i], thick_line([(x + a, b), (x + b, a)], 1.6), frame_box(i, size, size))
    return canvas


def check_strip(checked, round_shape, size=20):
    canvas = Canvas(4 * size, size)
    for i in range(4):
        x = i * size
        box = frame_box(i, size, size)
        shape = (lambda inset: circle(x + size / 2.0, size / 2.0, size / 2.0 - inset)) if round_shape \
            else (lambda inset: rounded_rect(x + inset, inset, size - 2 * inset, size - 2 * inset, 4.5 - inset / 2))
        if checked:
            canvas.paint(BLUE[i], shape(1.0), box)
            if round_shape:
                canvas.paint(WHITE, circle(x + size / 2.0, size / 2.0, 3.6), box)
            else:
                canvas.paint(WHITE, thick_line([(x + 5.5, 10.3), (x + 8.6, 13.4), (x + 14.6, 6.8)], 2.2), box)
        else:
            canvas.paint(LIGHT_BORDER[i], shape(1.0), box)
            canvas.paint(LIGHT[i] if i != 3 else (0xF2, 0xF4, 0xF7, 255), shape(2.2), box)
    return canvas


def switch_strip(on, w=44, h=24):
    canvas = Canvas(4 * w, h)
    knob = [(0x10, 0x18, 0x28, 40)]
    for i in range(4):
        x = i * w
        box = frame_box(i, w, h)
        track = BLUE[i] if on else [(0xD0, 0xD5, 0xDD, 255), (0xB0, 0xB8, 0xC4, 255),
                                    (0x98, 0xA2, 0xB3, 255), (0xE4, 0xE7, 0xEC, 255)][i]
        canvas.paint(track, rounded_rect(x + 0.5, 0.5, w - 1, h - 1, (h - 1) / 2.0), box)
        cx = x + (w - h / 2.0) if on else x + h / 2.0
        canvas.paint(knob[0], circle(cx, h / 2.0 + 1.0, h / 2.0 - 2.0), box)
        canvas.paint(WHITE if i != 3 else (0xF9, 0xFA, 0xFB, 255), circle(cx, h / 2.0, h / 2.0 - 2.5), box)
    return canvas


def bar(colour, w=60, h=8):
    canvas = Canvas(w, h)
    canvas.paint(colour, rounded_rect(0, 0, w, h, h / 2.0))
    return canvas


def thumb_strip(size=18):
    canvas = Canvas(4 * size, size)
    rings = [BLUE[0], BLUE[1], BLUE[2], (0xB8, 0xC4, 0xD6, 255)]
    for i in range(4):
        x = i * size
        box = frame_box(i, size, size)
        canvas.paint((0x10, 0x18, 0x28, 36), circle(x + size / 2.0, size / 2.0 + 0.8, size / 2.0 - 0.5), box)
        canvas.paint(rings[i], circle(x + size / 2.0, size / 2.0, size / 2.0 - 1.0), box)
        canvas.paint(WHITE, circle(x + size / 2.0, size / 2.0, size / 2.0 - 3.5 - (1.0 if i == 2 else 0)), box)
    return canvas


def logo(size=48):
    canvas = Canvas(size, size)
    top, bottom = (0x4B, 0x93, 0xFA), (0x1F, 0x5C, 0xD6)
    for row in range(size):
        t = row / float(size - 1)
        colour = tuple(int(round(top[k] + (bottom[k] - top[k]) * t)) for k in range(3)) + (255,)
        shape = rounded_rect(0, 0, size, size, 11)
        canvas.paint(colour, lambda px, py, s=shape, r=row: r <= py < r + 1 and s(px, py), (0, row, size, row + 1))
    canvas.paint(WHITE, thick_line([(15, 13), (15, 35), (34, 35)], 5.0))
    canvas.paint((0xFF, 0xFF, 0xFF, 150), circle(33, 16, 4.5))
    return canvas


def card(size=30):
    canvas = Canvas(size, size)
    canvas.paint((0xE4, 0xE7, 0xEC, 255), rounded_rect(0.5, 0.5, size - 1, size - 1, 8))
    canvas.paint((0xF9, 0xFA, 0xFB, 255), rounded_rect(1.5, 1.5, size - 3, size - 3, 7))
    return canvas


def combo_strip(w=30, h=32, radius=6):
    """The combo box's field: a light box per state (normal, hover, pressed, disabled), drawn
    in horizontal thirds: the corners stay, the middle stretches."""
    borders = [(0xD0, 0xD5, 0xDD, 255), (0x98, 0xA2, 0xB3, 255), BLUE[0], (0xE4, 0xE7, 0xEC, 255)]
    fills = [WHITE, (0xF9, 0xFA, 0xFB, 255), WHITE, (0xF2, 0xF4, 0xF7, 255)]
    canvas = Canvas(4 * w, h)
    for i in range(4):
        x = i * w
        box = frame_box(i, w, h)
        canvas.paint(borders[i], rounded_rect(x, 0, w, h, radius), box)
        canvas.paint(fills[i], rounded_rect(x + 1, 1, w - 2, h - 2, radius - 1), box)
    return canvas


def chevron_strip(w=25, h=16):
    """The combo box's drop button: a chevron per state, centred in a 25-pixel-wide frame."""
    colours = [GLYPH[0], GLYPH[1], BLUE[2], (0xD0, 0xD5, 0xDD, 255)]
    canvas = Canvas(4 * w, h)
    for i in range(4):
        x = i * w
        cx = x + w / 2.0 - 2
        canvas.paint(colours[i], thick_line([(cx - 4.5, 6.0), (cx, 10.5), (cx + 4.5, 6.0)], 1.8),
                     frame_box(i, w, h))
    return canvas


def popup_frame(size=24, radius=6):
    """The popup list's frame, drawn as a nine-grid: a white panel with a grey border."""
    canvas = Canvas(size, size)
    canvas.paint((0xD0, 0xD5, 0xDD, 255), rounded_rect(0, 0, size, size, radius))
    canvas.paint(WHITE, rounded_rect(1, 1, size - 2, size - 2, radius - 1))
    return canvas


IMAGES = {
    "combo_back.png": combo_strip,
    "combo_thumb.png": chevron_strip,
    "cb_bg.png": popup_frame,
    "btn_primary.png": lambda: button_strip(BLUE, None),
    "btn_secondary.png": lambda: button_strip(LIGHT, LIGHT_BORDER),
    "close.png": close_strip,
    "check_off.png": lambda: check_strip(False, False),
    "check_on.png": lambda: check_strip(True, False),
    "radio_off.png": lambda: check_strip(False, True),
    "radio_on.png": lambda: check_strip(True, True),
    "switch_off.png": lambda: switch_strip(False),
    "switch_on.png": lambda: switch_strip(True),
    "progress_bg.png": lambda: bar(TRACK, 640),
    "progress_fg.png": lambda: bar(BLUE[0], 640),
    "slider_bg.png": lambda: bar(TRACK, 40, 4),
    "slider_fg.png": lambda: bar(BLUE[0], 40, 4),
    "slider_thumb.png": thumb_strip,
    "logo.png": logo,
    "card.png": card,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "pack", "img")
    os.makedirs(folder, exist_ok=True)
    for name, draw in sorted(IMAGES.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(draw().png())
    return 0


if __name__ == "__main__":
    sys.exit(main())
