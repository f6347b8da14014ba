#!/usr/bin/env python3
"""Draws the graph editor's menu and toolbar pictures (16 x 16 RGB PNG files
on magenta, the colour the editor makes transparent) with the shapes and the
masking of the main menu's pictures. Each file is named by its resource
number and command. Not part of the normal build; run it after changing a
picture:

    python3 resources/tools/make_graph_editor_bitmaps.py resources/QelGraph
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_menu_bitmaps as mb  # noqa: E402
import make_toolbar_pictures as tp  # noqa: E402


def box(c, x0, y0, x1, y1):
    c.framed_rect(x0, y0, x1, y1, tp.PAPER)
    c.rect(x0 + 1, y0 + 1, x1 - 1, y0 + 4, tp.LIGHT_BLUE)


def add_filter(c):
    box(c, 2, 4, 15, 16)
    c.rect(15.5, 13, 23, 16.5, tp.GREEN)
    c.rect(17.5, 10.5, 21, 19, tp.GREEN)


def delete_filter(c):
    box(c, 2, 4, 15, 16)
    c.line(13, 11, 22, 20, 2.6, tp.RED)
    c.line(22, 11, 13, 20, 2.6, tp.RED)


def disconnect(c):
    c.framed_rect(2, 8, 8, 16, tp.BLUE)
    c.framed_rect(16, 8, 22, 16, tp.GREEN)
    c.line(8, 12, 11, 12, 1.6, tp.OUTLINE)
    c.line(13, 12, 16, 12, 1.6, tp.OUTLINE)
    c.line(10, 7, 14, 17, 1.6, tp.RED)


def options(c):
    box(c, 3, 3, 21, 21)
    for y in (10, 14, 18):
        c.line(6, y, 18, y, 1.2, tp.GREY)
        c.circle(9 if y != 14 else 15, y, 1.8, tp.BLUE)


def run(c):
    c.framed_polygon([(6, 3), (21, 12), (6, 21)], tp.GREEN)


def stop(c):
    c.framed_rect(5, 5, 19, 19, tp.RED)


def disable(c):
    box(c, 2, 4, 20, 18)
    c.ring(15, 15, 6, 2.0, tp.RED)
    c.line(11, 19, 19, 11, 2.0, tp.RED)


# Picture name: its drawing. The numbers are the editor's resource numbers.
PICTURES = {
    "17005_load": tp.open_project,
    "17006_save": tp.save_project,
    "17007_new": tp.new_project,
    "17008_addfilter": add_filter,
    "17009_delete": delete_filter,
    "17010_disconnect": disconnect,
    "17011_options": options,
    "17012_run": run,
    "17013_stop": stop,
    "17014_disable": disable,
}


def main():
    mb.save_masked(sys.argv[1] if len(sys.argv) > 1 else "resources/QelGraph", PICTURES)


if __name__ == "__main__":
    main()
