#!/usr/bin/python3
"""Draws the push-button's face and box pictures (bitmaps 204 to 256) and
writes them here as PNG: run it after changing a picture, then commit the
files. Every picture has the background RGB(190, 201, 218) and no pixel of
the transparency key RGB(255, 0, 255); all but 208 are 8 bits a pixel.
Uses the standard library only."""

import os
import struct
import zlib

BACKGROUND = (190, 201, 218)
KEY = (255, 0, 255)
DARK = (64, 72, 96)
LIGHT = (240, 244, 250)
FACE = (170, 184, 206)
PRESSED = (150, 164, 188)
CHECKED = (120, 150, 200)
DISABLED = (200, 204, 210)


class Picture:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[BACKGROUND] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(y0, 0), min(y1, self.height)):
            for x in range(max(x0, 0), min(x1, self.width)):
                self.pixels[y][x] = colour

    def frame(self, x0, y0, x1, y1, top_left, bottom_right):
        self.rect(x0, y0, x1, y0 + 1, top_left)
        self.rect(x0, y0, x0 + 1, y1, top_left)
        self.rect(x0, y1 - 1, x1, y1, bottom_right)
        self.rect(x1 - 1, y0, x1, y1, bottom_right)

    def disc(self, cx, cy, r, colour):
        for y in range(self.height):
            for x in range(self.width):
                if (x - cx + 0.5) ** 2 + (y - cy + 0.5) ** 2 <= r * r:
                    self.pixels[y][x] = colour

    def arrow(self, left, colour):
        """An arrow in the upper outer corner, clear of the caption that the
        button centres: its head's tip at the outer edge, pointing out, and
        its tail running in toward the middle."""
        cy, head, tail = self.height // 4 + 1, 5, 9
        tip = 5 if left else self.width - 6
        inward = 1 if left else -1
        for i in range(head):
            x = tip + inward * i
            self.rect(x, cy - i, x + 1, cy + i + 1, colour)
        ends = (tip + inward * head, tip + inward * (head + tail))
        self.rect(min(ends), cy - 1, max(ends) + 1, cy + 2, colour)


def key(width, height, face, sunken):
    picture = Picture(width, height)
    picture.rect(2, 2, width - 2, height - 2, face)
    light, dark = (DARK, LIGHT) if sunken else (LIGHT, DARK)
    picture.frame(1, 1, width - 1, height - 1, light, dark)
    picture.frame(2, 2, width - 2, height - 2, light, dark)
    return picture


def box(marked):
    picture = Picture(22, 16)
    picture.rect(3, 1, 17, 15, LIGHT)
    picture.frame(3, 1, 17, 15, DARK, DARK)
    if marked:
        for i in range(5):
            picture.rect(6 + i, 7 + i // 2, 7 + i, 9 + i // 2, DARK)
        for i in range(5):
            picture.rect(10 + i, 9 - i, 11 + i, 11 - i, DARK)
    return picture


def led(colour):
    picture = Picture(16, 16)
    picture.disc(8, 8, 7, DARK)
    picture.disc(8, 8, 6, colour)
    return picture


def lamp(colour):
    picture = key(100, 36, colour, False)
    picture.disc(18, 18, 10, DARK)
    picture.disc(18, 18, 8, LIGHT if colour != FACE else FACE)
    return picture


def with_arrow(picture, left):
    picture.arrow(left, DARK)
    return picture


def with_bar(picture, colour):
    picture.rect(picture.width // 4, picture.height // 2 - 2, picture.width * 3 // 4, picture.height // 2 + 2, colour)
    return picture


PICTURES = {
    204: lambda: key(101, 67, FACE, False),
    205: lambda: key(101, 67, PRESSED, True),
    206: lambda: key(101, 67, DISABLED, False),
    207: lambda: box(False),
    208: lambda: box(True),
    209: lambda: key(80, 28, FACE, False),
    210: lambda: key(80, 28, DISABLED, False),
    211: lambda: key(80, 28, CHECKED, True),
    212: lambda: with_bar(key(80, 28, FACE, False), (60, 140, 60)),
    213: lambda: led((40, 200, 60)),
    214: lambda: led((40, 80, 50)),
    215: lambda: with_bar(key(50, 70, FACE, False), (60, 140, 60)),
    216: lambda: key(50, 70, CHECKED, True),
    217: lambda: key(50, 70, FACE, False),
    218: lambda: key(101, 67, CHECKED, True),
    219: lambda: key(40, 40, FACE, False),
    220: lambda: key(40, 40, PRESSED, True),
    221: lambda: with_arrow(key(40, 30, PRESSED, True), True),
    222: lambda: with_arrow(key(40, 30, FACE, False), True),
    223: lambda: with_arrow(key(40, 30, PRESSED, True), False),
    224: lambda: with_arrow(key(40, 30, FACE, False), False),
    225: lambda: key(170, 40, FACE, False),
    226: lambda: key(170, 40, PRESSED, True),
    228: lambda: led((230, 170, 40)),
    229: lambda: led((90, 70, 40)),
    236: lambda: lamp((210, 60, 50)),
    237: lambda: lamp(FACE),
    239: lambda: lamp((250, 140, 120)),
    249: lambda: led((60, 150, 230)),
    250: lambda: led((40, 60, 90)),
    253: lambda: with_bar(key(81, 50, CHECKED, True), (200, 60, 50)),
    254: lambda: with_bar(key(81, 50, FACE, False), (60, 160, 60)),
    255: lambda: with_bar(key(81, 50, DISABLED, False), (150, 150, 150)),
    256: lambda: Picture(101, 67),
}

# The one picture kept at 24 bits a pixel.
TRUE_COLOUR = {208}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(picture, true_colour):
    rows = picture.pixels
    assert all(KEY not in row for row in rows)
    if true_colour:
        header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)
        raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
        extra = b""
    else:
        palette = sorted({pixel for row in rows for pixel in row})
        assert len(palette) <= 256
        index = {colour: i for i, colour in enumerate(palette)}
        header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 3, 0, 0, 0)
        raw = b"".join(b"\0" + bytes(index[pixel] for pixel in row) for row in rows)
        extra = chunk(b"PLTE", bytes(c for colour in palette for c in colour))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for number, draw in sorted(PICTURES.items()):
        with open(os.path.join(here, f"{number}.png"), "wb") as out:
            out.write(png(draw(), number in TRUE_COLOUR))


if __name__ == "__main__":
    main()
