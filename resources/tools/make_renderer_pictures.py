#!/usr/bin/env python3
"""Draws the 3D renderer's toolbar pictures (20 x 15) and its six menu
pictures (16 x 16) as RGB PNG files on magenta, the colour the renderer
makes transparent, with the shapes and the masking of the main window's
pictures. Each file is named by its command or resource number and a word
("12022_pause"). Not part of the normal build; run it after changing a
picture:

    python3 resources/tools/make_renderer_pictures.py resources/Tessaron
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_menu_bitmaps as mb  # noqa: E402
import make_toolbar_pictures as tp  # noqa: E402

# Toolbar pictures are drawn on the upper 24 x 18 units of the canvas, the
# 4:3 shape of a 20 x 15 button.
WIDE_H = 18
SKY = (150, 190, 236)


class Squeezed:
    """Draws a square (24 x 24) drawing into the 24 x 18 toolbar area."""

    def __init__(self, canvas):
        self.c = canvas
        self.s = WIDE_H / tp.SIZE
        self.dx = (tp.SIZE - tp.SIZE * self.s) / 2

    def _p(self, x, y):
        return self.dx + x * self.s, y * self.s

    def _pts(self, points):
        return [self._p(x, y) for x, y in points]

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        self.c.rect(*self._p(x0, y0), *self._p(x1, y1), colour, alpha)

    def framed_rect(self, x0, y0, x1, y1, face, edge=tp.OUTLINE, width=1.0):
        self.c.framed_rect(*self._p(x0, y0), *self._p(x1, y1), face, edge, width)

    def polygon(self, points, colour, alpha=1.0):
        self.c.polygon(self._pts(points), colour, alpha)

    def framed_polygon(self, points, face, edge=tp.OUTLINE, width=1.0):
        self.c.framed_polygon(self._pts(points), face, edge, width)

    def line(self, x0, y0, x1, y1, width, colour, alpha=1.0):
        self.c.line(*self._p(x0, y0), *self._p(x1, y1), width * self.s, colour, alpha)

    def polyline(self, points, width, colour):
        self.c.polyline(self._pts(points), width * self.s, colour)

    def circle(self, cx, cy, r, colour, alpha=1.0):
        self.c.circle(*self._p(cx, cy), r * self.s, colour, alpha)

    def ring(self, cx, cy, r, width, colour, start=0.0, end=360.0):
        self.c.ring(*self._p(cx, cy), r * self.s, width * self.s, colour, start, end)


def squeezed(draw):
    return lambda c: draw(Squeezed(c))


def masked_png_wide(canvas, width, height):
    """The canvas's upper 24 x 18 units averaged down to width x height, on
    magenta."""
    return mb.masked_png(canvas, width, height, tp.FINE * WIDE_H // tp.SIZE)


# --- building blocks, in toolbar units (24 x 18) -----------------------------------

def hills(c, base=17, left=1, right=23):
    c.framed_polygon([(left, base), (7, 8), (11, 12), (15, 6), (right, base)], tp.LIGHT_GREEN)


def brush(c, x, y):
    """A paint brush whose tip is at (x, y)."""
    c.line(x + 4, y - 6, x + 10, y - 14, 2.4, tp.BROWN)
    c.framed_polygon([(x, y), (x + 1.5, y - 5.5), (x + 5.5, y - 4), ], tp.GREY)


def minus(c, cx, cy, colour=tp.RED):
    c.line(cx - 3.5, cy, cx + 3.5, cy, 2.4, colour)


def plus(c, cx, cy, colour=tp.GREEN):
    minus(c, cx, cy, colour)
    c.line(cx, cy - 3.5, cx, cy + 3.5, 2.4, colour)


def horizon(c):
    c.framed_rect(1, 1, 17, 17, SKY)
    c.polygon([(2, 16), (2, 11), (8, 9), (16, 11), (16, 16)], tp.GREEN)


def mesh(c, colour_a, colour_b, wire):
    top = [(2, 16), (8, 2), (14, 16), (20, 2)]
    if not wire:
        c.polygon([top[0], top[1], top[2]], colour_a)
        c.polygon([top[1], top[2], top[3]], colour_b)
        c.polygon([top[2], top[3], (22, 16)], colour_a)
    c.polyline([(2, 16), (8, 2), (14, 16), (20, 2), (22, 16), (2, 16)], 1.2, tp.OUTLINE)
    c.line(8, 2, 20, 2, 1.2, tp.OUTLINE)


# --- the toolbar pictures -------------------------------------------------------------

def pause(c):
    c.framed_rect(6, 2, 10, 16, tp.BLUE)
    c.framed_rect(14, 2, 18, 16, tp.BLUE)


def record_video(c):
    c.framed_rect(2, 4, 16, 15, tp.GREY)
    c.framed_polygon([(16, 8), (22, 4), (22, 15), (16, 11)], tp.LIGHT_GREY)
    c.circle(9, 9.5, 3, tp.RED)


def capture_file(c):
    c.framed_rect(3, 1, 21, 17, tp.BLUE)
    c.framed_rect(6, 1, 18, 8, tp.PAPER)
    c.polygon([(7, 8), (10, 4), (13, 6.5), (15, 4.5), (17, 8)], tp.GREEN)
    c.framed_rect(7, 11, 17, 17, tp.LIGHT_GREY)


def capture_clipboard(c):
    c.framed_rect(4, 2, 20, 17, tp.BROWN)
    c.framed_rect(6, 4, 18, 15, tp.PAPER)
    c.framed_rect(9, 0.5, 15, 3.5, tp.LIGHT_GREY)
    c.polygon([(7, 14), (10, 8), (13, 11), (15, 9), (17, 14)], tp.GREEN)


def heightfield_tools(c):
    hills(c)
    c.line(15, 13, 21, 2, 2.0, tp.BROWN)
    c.framed_polygon([(12, 17), (13, 12), (17, 14)], tp.GREY)


def attributes_brush(c):
    for i, colour in enumerate((tp.RED, tp.YELLOW, tp.BLUE)):
        c.framed_rect(1 + i * 5, 11, 5 + i * 5, 16, colour)
    brush(c, 13, 10)


def texture_brush(c):
    for i in range(3):
        for j in range(2):
            c.rect(1 + i * 4, 9 + j * 4, 5 + i * 4, 13 + j * 4, tp.GREEN if (i + j) % 2 else tp.BROWN)
    brush(c, 13, 10)


def walk(c):
    c.circle(12, 3, 2.2, tp.OUTLINE)
    c.line(12, 5, 12, 11, 2.2, tp.OUTLINE)
    c.polyline([(7, 9), (12, 6.5), (17, 9)], 1.8, tp.OUTLINE)
    c.polyline([(8, 17), (12, 11), (16, 17)], 2.0, tp.OUTLINE)


def hover(c):
    c.polygon([(1, 17), (6, 13), (12, 15), (18, 12), (23, 17)], tp.GREEN)
    c.framed_polygon([(6, 7), (12, 3), (18, 7), (12, 10)], tp.LIGHT_BLUE)
    for x in (8, 12, 16):
        c.line(x, 11, x, 13, 1.0, tp.GREY)


def turbo(c):
    for x in (3, 11):
        c.framed_polygon([(x, 2), (x + 9, 9), (x, 16)], tp.YELLOW)


def textured(c):
    mesh(c, tp.GREEN, tp.BROWN, False)
    c.line(5, 12, 20, 12, 1.0, tp.DARK_YELLOW)
    c.line(7, 7, 18, 7, 1.0, tp.DARK_YELLOW)


def polygon(c):
    mesh(c, tp.LIGHT_GREY, tp.GREY, False)


def wireframe(c):
    mesh(c, None, None, True)


def skybox(c):
    c.framed_polygon([(3, 5), (13, 5), (13, 17), (3, 17)], SKY)
    c.framed_polygon([(3, 5), (8, 1), (18, 1), (13, 5)], tp.LIGHT_BLUE)
    c.framed_polygon([(13, 5), (18, 1), (18, 13), (13, 17)], tp.BLUE)
    c.circle(8, 10, 2.5, tp.YELLOW)


def triangles(c):
    c.framed_polygon([(1, 16), (6, 3), (11, 16)], tp.LIGHT_GREEN)
    c.framed_polygon([(6, 3), (16, 3), (11, 16)], tp.GREEN)


def with_sign(draw, sign):
    """The drawing with a minus or plus sign at its right."""
    return lambda c: (draw(c), sign(c, 19.5, 9))


# Toolbar picture name: its drawing. The numbers are the commands.
TOOLBAR = {
    "12022_pause": pause,
    "32797_recordvideo": record_video,
    "12014_capturefile": capture_file,
    "32771_captureclipboard": capture_clipboard,
    "12015_heightfieldtools": heightfield_tools,
    "12030_attributesbrush": attributes_brush,
    "12031_texturebrush": texture_brush,
    "57643_undo": squeezed(tp.undo),
    "12017_backup": squeezed(tp.backup_map),
    "12019_restore": squeezed(tp.restore_map),
    "32791_walk": walk,
    "32792_hover": hover,
    "32795_turbo": turbo,
    "12005_textured": textured,
    "12004_polygon": polygon,
    "12003_wireframe": wireframe,
    "12006_skybox": skybox,
    "32788_fardown": with_sign(horizon, minus),
    "32787_farup": with_sign(horizon, plus),
    "32790_fewertriangles": with_sign(triangles, minus),
    "32789_moretriangles": with_sign(triangles, plus),
}


# The menu pictures: square drawings, named by their resource numbers.
def menu(draw):
    """A toolbar drawing placed in the middle of a square canvas."""

    class Shifted(Squeezed):
        def __init__(self, canvas):
            super().__init__(canvas)
            self.s = 1.0
            self.dx = 0.0

        def _p(self, x, y):
            return x, y + 3

    return lambda c: draw(Shifted(c))


MENU = {
    "12038_undo": tp.undo,
    "12039_backup": tp.backup_map,
    "12040_restore": tp.restore_map,
    "12041_recordvideo": menu(record_video),
    "12042_capturefile": menu(capture_file),
    "12043_captureclipboard": menu(capture_clipboard),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/Tessaron"
    mb.save_masked(out, TOOLBAR, lambda c: masked_png_wide(c, 20, 15))
    mb.save_masked(out, MENU)


if __name__ == "__main__":
    main()
