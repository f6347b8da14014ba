#!/usr/bin/env python3
"""Draws the main window's toolbar pictures (24 x 24 RGBA PNG files).

Each picture is drawn from simple shapes on a four times finer grid and
averaged down, which smooths its edges. Only the standard library is used.
Not part of the normal build; run it after changing a picture:

    python3 resources/tools/make_toolbar_pictures.py resources/Toolbar
"""
import math
import os
import struct
import sys
import zlib

SIZE = 24
SCALE = 4
FINE = SIZE * SCALE

# The palette of the pictures.
OUTLINE = (40, 48, 64)
PAPER = (250, 250, 246)
BLUE = (46, 104, 190)
LIGHT_BLUE = (140, 186, 236)
GREEN = (58, 150, 70)
LIGHT_GREEN = (150, 206, 120)
YELLOW = (238, 192, 64)
DARK_YELLOW = (196, 144, 30)
RED = (200, 56, 48)
BROWN = (150, 104, 60)
GREY = (130, 136, 146)
LIGHT_GREY = (206, 210, 216)
WATER = (60, 140, 210)
ROCK = (120, 110, 100)
SNOW = (244, 246, 250)


class Canvas:
    def __init__(self):
        # Premultiplied RGBA in 0..1 on the fine grid.
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(FINE * FINE)]

    def _blend(self, x, y, colour, alpha=1.0):
        p = self.px[y * FINE + x]
        a = alpha
        for c in range(3):
            p[c] = colour[c] / 255.0 * a + p[c] * (1.0 - a)
        p[3] = a + p[3] * (1.0 - a)

    def fill(self, inside, colour, alpha=1.0, box=None):
        """Paints every fine pixel whose centre (in picture units) is inside."""
        x0, y0, x1, y1 = box if box else (0, 0, SIZE, SIZE)
        fx0, fy0 = max(0, int(x0 * SCALE) - 1), max(0, int(y0 * SCALE) - 1)
        fx1, fy1 = min(FINE, int(math.ceil(x1 * SCALE)) + 1), min(FINE, int(math.ceil(y1 * SCALE)) + 1)
        for fy in range(fy0, fy1):
            y = (fy + 0.5) / SCALE
            for fx in range(fx0, fx1):
                x = (fx + 0.5) / SCALE
                if inside(x, y):
                    self._blend(fx, fy, colour, alpha)

    # --- shapes, in picture units (0..24) ---------------------------------
    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, colour, alpha, (x0, y0, x1, y1))

    def framed_rect(self, x0, y0, x1, y1, face, edge=OUTLINE, width=1.0):
        self.rect(x0, y0, x1, y1, edge)
        self.rect(x0 + width, y0 + width, x1 - width, y1 - width, face)

    def polygon(self, points, colour, alpha=1.0):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit

        self.fill(inside, colour, alpha, (min(xs), min(ys), max(xs), max(ys)))

    def framed_polygon(self, points, face, edge=OUTLINE, width=1.0):
        self.polygon(points, face)
        self.polyline(points + [points[0]], width, edge)

    def line(self, x0, y0, x1, y1, width, colour, alpha=1.0):
        r = width / 2.0
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            px, py = x0 + t * dx - x, y0 + t * dy - y
            return px * px + py * py <= r * r

        self.fill(inside, colour, alpha, (min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r))

    def polyline(self, points, width, colour):
        for a, b in zip(points, points[1:]):
            self.line(a[0], a[1], b[0], b[1], width, colour)

    def circle(self, cx, cy, r, colour, alpha=1.0):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour, alpha, (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r, width, colour, start=0.0, end=360.0):
        """A circle's outline from start to end degrees (clockwise from 3 o'clock)."""
        inner, outer = r - width / 2.0, r + width / 2.0

        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            if d < inner or d > outer:
                return False
            a = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
            return (start <= a <= end) if start <= end else (a >= start or a <= end)

        self.fill(inside, colour, 1.0, (cx - outer, cy - outer, cx + outer, cy + outer))

    def png(self):
        rows = []
        for y in range(SIZE):
            row = bytearray([0])
            for x in range(SIZE):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(SCALE):
                    for sx in range(SCALE):
                        p = self.px[(y * SCALE + sy) * FINE + x * SCALE + sx]
                        for c in range(4):
                            acc[c] += p[c]
                n = SCALE * SCALE
                a = acc[3] / n
                if a <= 0.0:
                    row += bytes(4)
                else:
                    row += bytes(int(round(min(1.0, acc[c] / n / a) * 255)) for c in range(3))
                    row.append(int(round(a * 255)))
            rows.append(bytes(row))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


# --- building blocks ------------------------------------------------------------

def page(c, x0=5, y0=2, x1=19, y1=22, fold=5):
    c.framed_polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], PAPER)
    c.framed_polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], LIGHT_GREY)


def text_lines(c, x0, x1, ys, colour=GREY):
    for i, y in enumerate(ys):
        c.line(x0, y, x1 - (3 if i % 2 else 0), y, 1.2, colour)


def mountain(c, base=21, left=2, right=22):
    c.framed_polygon([(left, base), (9, 8), (13, 13), (16, 10), (right, base)], LIGHT_GREEN)
    c.polygon([(7.6, 10.2), (9, 8), (10.6, 10.4), (9.2, 11.2)], SNOW)


def magnifier(c):
    c.line(14.5, 14.5, 21, 21, 3.2, BROWN)
    c.circle(10, 10, 7.5, OUTLINE)
    c.circle(10, 10, 6, (226, 240, 252))


def arrow_right(c, x0, x1, y, colour=GREEN, width=2.4, head=4.0):
    c.line(x0, y, x1 - head + 0.5, y, width, colour)
    c.polygon([(x1 - head, y - head), (x1, y), (x1 - head, y + head)], colour)


def sparkle(c, cx, cy, r, colour=YELLOW):
    c.polygon([(cx, cy - r), (cx + r * 0.3, cy - r * 0.3), (cx + r, cy), (cx + r * 0.3, cy + r * 0.3),
               (cx, cy + r), (cx - r * 0.3, cy + r * 0.3), (cx - r, cy), (cx - r * 0.3, cy - r * 0.3)], colour)


def wand(c, x0, y0, x1, y1):
    c.line(x0, y0, x1, y1, 2.6, OUTLINE)
    c.line(x0, y0, x0 + (x1 - x0) * 0.25, y0 + (y1 - y0) * 0.25, 2.6, SNOW)


# --- the pictures -----------------------------------------------------------------

def new_project(c):
    page(c)
    sparkle(c, 16.5, 17, 6, GREEN)


def open_project(c):
    c.framed_polygon([(2, 5), (9, 5), (11, 7), (20, 7), (20, 20), (2, 20)], DARK_YELLOW)
    c.framed_polygon([(5, 11), (23, 11), (20, 20), (2, 20)], YELLOW)


def save_project(c):
    c.framed_polygon([(3, 3), (19, 3), (21, 5), (21, 21), (3, 21)], BLUE)
    c.framed_rect(7, 3, 17, 10, LIGHT_GREY)
    c.rect(13.5, 4.5, 15.5, 8.5, BLUE)
    c.framed_rect(6, 13, 18, 21, PAPER)
    text_lines(c, 8, 16, [16, 18.5])


def export_layer(c):
    page(c, 2, 2, 15, 22, 4)
    c.rect(4.5, 9, 12.5, 17, LIGHT_GREEN)
    c.polygon([(4.5, 17), (7.5, 12), (10, 15), (12.5, 13), (12.5, 17)], GREEN)
    arrow_right(c, 11, 23, 13, RED)


def calc_wizard(c):
    wand(c, 4, 21, 15, 10)
    sparkle(c, 17, 7, 5.5)
    sparkle(c, 8, 6, 2.5, LIGHT_BLUE)
    sparkle(c, 20, 16, 2.5, LIGHT_BLUE)


def graph_editor(c):
    nodes = [(5, 6), (18, 5), (11, 13), (5, 19), (19, 18)]
    for a, b in [(0, 2), (1, 2), (2, 3), (2, 4), (1, 4)]:
        c.line(nodes[a][0], nodes[a][1], nodes[b][0], nodes[b][1], 1.4, GREY)
    for i, (x, y) in enumerate(nodes):
        c.circle(x, y, 3.2, OUTLINE)
        c.circle(x, y, 2.2, [BLUE, GREEN, YELLOW, RED, LIGHT_BLUE][i])


def new_script(c):
    page(c)
    c.polyline([(9, 8), (7.5, 10), (9, 12)], 1.3, BLUE)
    c.polyline([(12.5, 8), (14, 10), (12.5, 12)], 1.3, BLUE)
    text_lines(c, 8, 16, [15, 17.5, 20], GREY)


def undo(c):
    c.ring(13, 13, 7, 2.8, BLUE, 180, 90)
    c.polygon([(1.5, 12), (6, 5.5), (10.5, 12)], BLUE)


def backup_map(c):
    for y in (6, 11):
        c.framed_polygon([(4, y + 3), (12, y), (20, y + 3), (12, y + 6)], LIGHT_GREY)
    c.framed_polygon([(4, 17), (12, 14), (20, 17), (12, 20)], LIGHT_GREEN)
    c.circle(18.5, 6, 4.5, GREEN)
    c.line(18.5, 3.5, 18.5, 8.5, 1.6, SNOW)
    c.line(16, 6, 21, 6, 1.6, SNOW)


def restore_map(c):
    c.framed_polygon([(5, 14), (12, 11), (19, 14), (12, 17)], LIGHT_GREEN)
    c.ring(12, 12, 9, 2.4, GREEN, 200, 160)
    c.polygon([(0.5, 9.5), (4.5, 4.5), (7.5, 10.5)], GREEN)


def info_tool(c):
    c.circle(12, 12, 10, OUTLINE)
    c.circle(12, 12, 9, BLUE)
    c.circle(12, 7, 1.7, SNOW)
    c.rect(10.6, 10, 13.4, 17.5, SNOW)
    c.rect(9.5, 16.5, 14.5, 18, SNOW)


def edit_layer(c):
    c.framed_polygon([(2, 16), (11, 12), (20, 16), (11, 20)], LIGHT_GREEN)
    c.framed_polygon([(8, 15), (19, 4), (22, 7), (11, 18)], YELLOW)
    c.polygon([(8, 15), (11, 18), (6.5, 19.5)], (236, 206, 160))
    c.polygon([(7, 18), (7.6, 18.6), (6.5, 19.5)], OUTLINE)
    c.polygon([(18, 5), (19, 4), (22, 7), (21, 8)], RED)


def ruler(c):
    c.framed_polygon([(2, 17), (17, 2), (22, 7), (7, 22)], YELLOW)
    for i in range(1, 8):
        x, y = 2 + i * 1.9, 17 - i * 1.9
        length = 3.2 if i % 2 else 1.9
        c.line(x, y, x + length * 0.7, y + length * 0.7, 1.0, OUTLINE)


def select_area(c):
    c.rect(5, 6, 19, 18, LIGHT_BLUE, 0.5)
    for x in range(3, 21, 4):
        c.rect(x, 3, x + 2, 5, OUTLINE)
        c.rect(x, 19, x + 2, 21, OUTLINE)
    for y in range(7, 19, 4):
        c.rect(3, y, 5, y + 2, OUTLINE)
        c.rect(19, y, 21, y + 2, OUTLINE)
    c.rect(19, 3, 21, 5, OUTLINE)
    c.rect(19, 19, 21, 21, OUTLINE)


def zoom_in(c):
    magnifier(c)
    c.line(6.5, 10, 13.5, 10, 2.0, BLUE)
    c.line(10, 6.5, 10, 13.5, 2.0, BLUE)


def zoom_out(c):
    magnifier(c)
    c.line(6.5, 10, 13.5, 10, 2.0, BLUE)


def show_layer(c):
    for y, face in ((3, LIGHT_BLUE), (8, LIGHT_GREY), (13, LIGHT_GREEN)):
        c.framed_polygon([(2, y + 4), (12, y), (22, y + 4), (12, y + 8)], face)


def image_drape(c):
    mountain(c)
    for i in range(4):
        for j in range(3):
            if (i + j) % 2 == 0:
                c.polygon([(3 + i * 4.5, 4 + j * 3), (7.5 + i * 4.5, 4 + j * 3), (7.5 + i * 4.5, 7 + j * 3),
                           (3 + i * 4.5, 7 + j * 3)], BLUE, 0.45)
    c.polyline([(2, 4), (21, 4)], 1.0, OUTLINE)
    c.line(2, 4, 2, 13, 1.0, OUTLINE, 0.6)
    c.line(21, 4, 21, 13, 1.0, OUTLINE, 0.6)


def export_engine(c):
    mountain(c, 21, 1, 17)
    arrow_right(c, 12, 23, 6, RED)
    c.framed_rect(16, 12, 23, 21, LIGHT_GREY)
    c.rect(18, 14.5, 21, 15.5, OUTLINE)
    c.rect(18, 17.5, 21, 18.5, OUTLINE)


def spring_wizard(c):
    mountain(c)
    c.polygon([(9, 21), (13, 15.5), (17, 21)], WATER)
    wand(c, 13, 12, 21, 4)
    sparkle(c, 20.5, 4.5, 3.5)


def view_3d(c):
    top = [(12, 2), (21, 6.5), (12, 11), (3, 6.5)]
    c.framed_polygon(top, LIGHT_GREEN)
    c.framed_polygon([(3, 6.5), (12, 11), (12, 22), (3, 17.5)], GREEN)
    c.framed_polygon([(12, 11), (21, 6.5), (21, 17.5), (12, 22)], BROWN)


PICTURES = {
    "new_project": new_project,
    "open_project": open_project,
    "save_project": save_project,
    "export_layer": export_layer,
    "calc_wizard": calc_wizard,
    "graph_editor": graph_editor,
    "new_script": new_script,
    "undo": undo,
    "backup_map": backup_map,
    "restore_map": restore_map,
    "info_tool": info_tool,
    "edit_layer": edit_layer,
    "ruler": ruler,
    "select_area": select_area,
    "zoom_in": zoom_in,
    "zoom_out": zoom_out,
    "show_layer": show_layer,
    "image_drape": image_drape,
    "export_engine": export_engine,
    "spring_wizard": spring_wizard,
    "view_3d": view_3d,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Toolbar")
    os.makedirs(out, exist_ok=True)
    for name, draw in PICTURES.items():
        c = Canvas()
        draw(c)
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(c.png())


if __name__ == "__main__":
    main()
