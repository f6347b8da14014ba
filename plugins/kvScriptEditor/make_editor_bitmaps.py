#!/usr/bin/env python3
"""Draws the script editor's menu pictures (16 x 16 RGB PNG files on magenta,
the colour the editor makes transparent) with the shapes and the masking of
the main menu's pictures. Not part of the normal build; run it after changing
a picture:

    python3 plugins/kvScriptEditor/make_editor_bitmaps.py plugins/kvScriptEditor/bitmaps
"""
import os
import sys

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "tools")
sys.path.insert(0, TOOLS)
import make_menu_bitmaps as mb  # noqa: E402
import make_toolbar_pictures as tp  # noqa: E402


def compile_script(c):
    tp.new_script(c)
    c.polyline([(11, 17), (14.5, 21), (22, 11)], 2.6, tp.GREEN)


def run_script(c):
    c.framed_polygon([(5, 3), (21, 12), (5, 21)], tp.GREEN)


# Picture name: its drawing. The numbers are the editor's resource numbers.
PICTURES = {
    "16002_new": tp.new_script,
    "16003_open": tp.open_project,
    "16004_save": tp.save_project,
    "16005_compile": compile_script,
    "16006_run": run_script,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "bitmaps")
    os.makedirs(out, exist_ok=True)
    for name, draw in PICTURES.items():
        c = tp.Canvas()
        draw(c)
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(mb.masked_png(c, 16))


if __name__ == "__main__":
    main()
