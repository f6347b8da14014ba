#!/usr/bin/env python3
"""Draws the main menu's item pictures (16 x 16) and the program's icon
(32 x 32 and 16 x 16) as RGB PNG files on magenta, the colour that the
program makes transparent.

The pictures share the toolbar's drawings where a toolbar button stands for
the same command; the others are drawn here with the same shapes. Each is
drawn on the toolbar's fine grid and averaged down; a pixel at least half
covered keeps its colour, the rest becomes magenta. Not part of the normal
build; run it after changing a picture:

    python3 resources/tools/make_menu_bitmaps.py resources/MenuBitmaps
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_toolbar_pictures as tp  # noqa: E402

MAGENTA = (255, 0, 255)


def layer(c, y, face):
    c.framed_polygon([(2, y + 4), (12, y), (22, y + 4), (12, y + 8)], face)


def resize_layer(c):
    c.framed_rect(2, 8, 14, 20, tp.LIGHT_GREEN)
    c.rect(5, 3, 21, 4.2, tp.OUTLINE)
    c.rect(19.8, 3, 21, 16, tp.OUTLINE)
    c.polygon([(21, 3), (21, 9), (15, 3)], tp.RED)
    c.line(13, 11, 20, 4, 2.0, tp.RED)


def rotate(c, clockwise):
    c.framed_rect(7, 7, 17, 17, tp.LIGHT_GREEN)
    if clockwise:
        c.ring(12, 12, 9, 2.4, tp.BLUE, 200, 80)
        c.polygon([(3.5, 9), (0.5, 14), (7.5, 14)], tp.BLUE)
    else:
        c.ring(12, 12, 9, 2.4, tp.BLUE, 100, 340)
        c.polygon([(20.5, 9), (23.5, 14), (16.5, 14)], tp.BLUE)


def mirror(c, horizontal, vertical):
    c.framed_rect(3, 3, 21, 21, tp.LIGHT_GREEN)
    c.polygon([(5, 19), (9, 8), (12, 19)], tp.GREEN)
    if horizontal:
        c.line(3, 12, 21, 12, 1.6, tp.RED)
    if vertical:
        c.line(12, 3, 12, 21, 1.6, tp.RED)


def georeferencing(c):
    c.circle(12, 12, 10, tp.OUTLINE)
    c.circle(12, 12, 9, tp.WATER)
    c.polygon([(6, 7), (11, 5), (13, 10), (9, 14), (5, 11)], tp.GREEN)
    c.polygon([(14, 14), (19, 12), (18, 18), (14, 19)], tp.GREEN)
    c.line(3, 12, 21, 12, 1.0, tp.SNOW)
    c.line(12, 3, 12, 21, 1.0, tp.SNOW)


def program_icon(c):
    c.framed_rect(1, 1, 23, 23, tp.LIGHT_BLUE)
    tp.mountain(c, 22, 1.5, 22.5)
    c.polygon([(1.5, 22), (6, 18), (12, 19.5), (18, 17.5), (22.5, 22)], tp.WATER)


# Picture name: (its drawing, its resource number in the menu table).
PICTURES = {
    "menu_new_project": tp.new_project,
    "menu_open_project": tp.open_project,
    "menu_save_project": tp.save_project,
    "menu_export_layer": tp.export_layer,
    "menu_undo": tp.undo,
    "menu_backup_map": tp.backup_map,
    "menu_restore_map": tp.restore_map,
    "menu_show_layer": tp.show_layer,
    "menu_calc_wizard": tp.calc_wizard,
    "menu_edit_layer": tp.edit_layer,
    "menu_resize_layer": resize_layer,
    "menu_rotate_cw": lambda c: rotate(c, True),
    "menu_rotate_ccw": lambda c: rotate(c, False),
    "menu_mirror_x": lambda c: mirror(c, True, False),
    "menu_mirror_y": lambda c: mirror(c, False, True),
    "menu_mirror_both": lambda c: mirror(c, True, True),
    "menu_info_tool": tp.info_tool,
    "menu_ruler": tp.ruler,
    "menu_select_area": tp.select_area,
    "menu_zoom": tp.zoom_in,
    "menu_new_script": tp.new_script,
    "menu_graph_editor": tp.graph_editor,
    "menu_georeferencing": georeferencing,
}
ICONS = {"program_icon": (program_icon, (32, 16))}


def masked_png(canvas, size, height=None, fine_height=tp.FINE):
    """The canvas averaged down to size x size (or size x height from its
    upper fine_height rows), on magenta."""
    width, height = size, height or size
    rows = []
    for y in range(height):
        row = bytearray([0])
        y0, y1 = y * fine_height // height, (y + 1) * fine_height // height
        for x in range(width):
            x0, x1 = x * tp.FINE // width, (x + 1) * tp.FINE // width
            acc = [0.0, 0.0, 0.0, 0.0]
            for fy in range(y0, y1):
                for fx in range(x0, x1):
                    p = canvas.px[fy * tp.FINE + fx]
                    for k in range(4):
                        acc[k] += p[k]
            n = (y1 - y0) * (x1 - x0)
            a = acc[3] / n
            if a < 0.5:
                row += bytes(MAGENTA)
            else:
                colour = [int(round(min(1.0, acc[k] / n / a) * 255)) for k in range(3)]
                if tuple(colour) == MAGENTA:
                    colour[1] = 1  # never the mask colour itself
                row += bytes(colour)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
            chunk(b"IEND", b""))


def save_masked(out, pictures, encode=lambda c: masked_png(c, 16)):
    """Draws each picture (name: drawing) and writes it to out/<name>.png."""
    os.makedirs(out, exist_ok=True)
    for name, draw in pictures.items():
        c = tp.Canvas()
        draw(c)
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(encode(c))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "MenuBitmaps")
    os.makedirs(out, exist_ok=True)
    jobs = [(name, draw, 16) for name, draw in PICTURES.items()]
    for name, (draw, sizes) in ICONS.items():
        jobs += [("%s_%d" % (name, size), draw, size) for size in sizes]
    for name, draw, size in jobs:
        c = tp.Canvas()
        draw(c)
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(masked_png(c, size))


if __name__ == "__main__":
    main()
