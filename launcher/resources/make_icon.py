#!/usr/bin/env python3
"""Draws the launcher's icon, a white "T" on a teal rounded square, and writes it as a Windows .ico
with 16, 32 and 48 pixel images (32-bit colour with alpha). Usage: make_icon.py OUTPUT.ico"""
import struct
import sys


def pixel(size, x, y):
    """BGRA of one pixel; coordinates from the top left."""
    radius = size / 5
    inside = True
    for cx, cy in ((radius, radius), (size - radius, radius), (radius, size - radius),
                   (size - radius, size - radius)):
        near_x = (x + 0.5 < radius and cx == radius) or (x + 0.5 > size - radius and cx != radius)
        near_y = (y + 0.5 < radius and cy == radius) or (y + 0.5 > size - radius and cy != radius)
        if near_x and near_y and (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 > radius ** 2:
            inside = False
    if not inside:
        return (0, 0, 0, 0)
    bar_top, bar_bottom = size * 0.2, size * 0.36
    stem_left, stem_right = size * 0.41, size * 0.59
    in_bar = bar_top <= y < bar_bottom and size * 0.2 <= x < size * 0.8
    in_stem = bar_top <= y < size * 0.8 and stem_left <= x < stem_right
    if in_bar or in_stem:
        return (255, 255, 255, 255)
    return (0x80, 0x80, 0x10, 255)


def image(size):
    """One icon image: BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b"".join(bytes(c for x in range(size) for c in pixel(size, x, y))
                    for y in reversed(range(size)))
    mask_row = ((size + 31) // 32) * 4
    return header + rows + bytes(mask_row * size)


def main():
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
