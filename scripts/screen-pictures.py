#!/usr/bin/env python3
"""Draws the installer's screens as SVG pictures from the golden transcripts
(tests/golden/cases), in the PC's colours on its 80x25 grid of 9x16 cells:
the title, the main menu, a device list and Complete Installation's reboot
notice, as README.md shows them.

    scripts/screen-pictures.py            writes docs/pictures/*.svg
    scripts/screen-pictures.py --check    fails when a picture there is not
                                          what the transcripts make

--cases DIR and --pictures DIR read and write other folders.
"""
import argparse
import pathlib
import sys
from xml.sax.saxutils import escape

ROOT = pathlib.Path(__file__).resolve().parent.parent
COLUMNS, ROWS = 80, 25
CELL_WIDTH, CELL_HEIGHT = 9, 16
FONT = "'DejaVu Sans Mono', 'Liberation Mono', Consolas, Menlo, monospace"
FONT_SIZE = 15
BASELINE = 12  # from the top of a cell

# The PC's text colours in attribute order.
PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
           "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"]
# The letters of a transcript's attribute lines.
ATTRIBUTES = {".": 0x07, "n": 0x17, "B": 0x1F}

# Each picture: its file, what it shows (the picture's title), the case
# whose transcript holds the screen, and texts that pick the first screen
# holding all of them.
PICTURES = [
    ("title.svg", "The title screen", "typical_road", ["Chromaplane", "Version 1.0"]),
    ("main-menu.svg", "The main menu", "typical_road", ["1 - Select Color Device", "Selection: "]),
    ("device-list.svg", "The first page of the plotter list", "typical_road", ["Plotters", "M - More Plotters"]),
    ("complete-installation.svg", "Complete Installation's reboot notice", "typical_road",
     ["REBOOT", "Press a key to continue."]),
]

# Box drawing characters as the lines leaving the cell's middle: up, right,
# down, left; 1 a single line, 2 a double one.
BOX_ARMS = {
    "─": (0, 1, 0, 1), "│": (1, 0, 1, 0), "┌": (0, 1, 1, 0), "┐": (0, 0, 1, 1), "└": (1, 1, 0, 0),
    "┘": (1, 0, 0, 1), "├": (1, 1, 1, 0), "┤": (1, 0, 1, 1), "┬": (0, 1, 1, 1), "┴": (1, 1, 0, 1),
    "┼": (1, 1, 1, 1),
    "═": (0, 2, 0, 2), "║": (2, 0, 2, 0), "╔": (0, 2, 2, 0), "╗": (0, 0, 2, 2), "╚": (2, 2, 0, 0),
    "╝": (2, 0, 0, 2), "╠": (2, 2, 2, 0), "╣": (2, 0, 2, 2), "╦": (0, 2, 2, 2), "╩": (2, 2, 0, 2),
    "╬": (2, 2, 2, 2),
    "╒": (0, 2, 1, 0), "╓": (0, 1, 2, 0), "╕": (0, 0, 1, 2), "╖": (0, 0, 2, 1), "╘": (1, 2, 0, 0),
    "╙": (2, 1, 0, 0), "╛": (1, 0, 0, 2), "╜": (2, 0, 0, 1), "╞": (1, 2, 1, 0), "╟": (2, 1, 2, 0),
    "╡": (1, 0, 1, 2), "╢": (2, 0, 2, 1), "╤": (0, 2, 1, 2), "╥": (0, 1, 2, 1), "╧": (1, 2, 0, 2),
    "╨": (2, 1, 0, 1), "╪": (1, 2, 1, 2), "╫": (2, 1, 2, 1),
}
LINE = 2  # a single line's width, and each line and the gap of a double one


class Screen:
    def __init__(self, text, attributes, cursor):
        self.text = text              # 25 strings of 80 characters
        self.attributes = attributes  # 25 lists of 80 attribute bytes
        self.cursor = cursor          # (column, row), both from 1


def read_screens(path):
    """The screen blocks of a transcript, in order."""
    lines = path.read_text(encoding="utf-8").split("\n")
    screens = []
    i = 0
    while i < len(lines):
        if lines[i] != "screen":
            i += 1
            continue
        text = lines[i + 1: i + 1 + ROWS]
        if lines[i + 1 + ROWS] != "attr":
            raise ValueError("%s:%d: a screen block without its attr lines" % (path, i + 2 + ROWS))
        letters = lines[i + 2 + ROWS: i + 2 + 2 * ROWS]
        cursor_line = lines[i + 2 + 2 * ROWS].split()
        if cursor_line[:1] != ["cursor"] or len(cursor_line) != 3:
            raise ValueError("%s:%d: a screen block without its cursor line" % (path, i + 3 + 2 * ROWS))
        attributes = []
        for row, line in enumerate(letters):
            unknown = set(line) - set(ATTRIBUTES)
            if unknown or len(line) != COLUMNS or len(text[row]) != COLUMNS:
                raise ValueError("%s:%d: not a row of 80 known cells" % (path, i + 3 + ROWS + row))
            attributes.append([ATTRIBUTES[letter] for letter in line])
        screens.append(Screen(text, attributes, (int(cursor_line[1]), int(cursor_line[2]))))
        i += 3 + 2 * ROWS
    return screens


def pick(screens, texts):
    for screen in screens:
        shown = "\n".join(screen.text)
        if all(text in shown for text in texts):
            return screen
    return None


def number(value):
    return ("%.2f" % value).rstrip("0").rstrip(".")


def box_lines(character, x, y, colour, background):
    """A box character as rectangles: each arm from the cell's edge to its
    middle, a double arm as a wide band with a gap cut along its middle, so
    that double lines meet as the PC's font joins them."""
    arms = BOX_ARMS[character]
    middle_x, middle_y = x + CELL_WIDTH / 2, y + CELL_HEIGHT / 2
    drawn, cut = [], []

    def band(arm, width, reach):
        # The arm's rectangle: `width` across, from the edge to `reach` past
        # the middle.
        half = width / 2
        if arm == 0:  # up
            return (middle_x - half, y, width, CELL_HEIGHT / 2 + reach)
        if arm == 1:  # right
            return (middle_x - reach, middle_y - half, x + CELL_WIDTH - middle_x + reach, width)
        if arm == 2:  # down
            return (middle_x - half, middle_y - reach, width, y + CELL_HEIGHT - middle_y + reach)
        return (x, middle_y - half, CELL_WIDTH / 2 + reach, width)  # left

    double_reach = 1.5 * LINE if 2 in arms else LINE / 2
    for arm, weight in enumerate(arms):
        if weight == 1:
            drawn.append(band(arm, LINE, double_reach))
        elif weight == 2:
            drawn.append(band(arm, 3 * LINE, 1.5 * LINE))
            cut.append(band(arm, LINE, LINE / 2))
    rects = ['<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>'
             % (number(a), number(b), number(c), number(d), colour) for a, b, c, d in drawn]
    rects += ['<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>'
              % (number(a), number(b), number(c), number(d), background) for a, b, c, d in cut]
    return rects


def svg(screen, title):
    width, height = COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" role="img">'
           % (width, height, width, height),
           "<title>%s</title>" % escape(title)]
    # Backgrounds: one rectangle for each run of a colour in a row, on a
    # ground of the commonest.
    counts = {}
    for row in screen.attributes:
        for attribute in row:
            counts[attribute >> 4 & 7] = counts.get(attribute >> 4 & 7, 0) + 1
    ground = max(sorted(counts), key=lambda colour: counts[colour])
    out.append('<rect width="%d" height="%d" fill="%s"/>' % (width, height, PALETTE[ground]))
    for row in range(ROWS):
        column = 0
        while column < COLUMNS:
            colour = screen.attributes[row][column] >> 4 & 7
            end = column
            while end < COLUMNS and screen.attributes[row][end] >> 4 & 7 == colour:
                end += 1
            if colour != ground:
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                           % (column * CELL_WIDTH, row * CELL_HEIGHT, (end - column) * CELL_WIDTH, CELL_HEIGHT,
                              PALETTE[colour]))
            column = end
    # Text: a run of one foreground, without the blanks at its ends, held
    # to the grid by its length; box characters are drawn as lines.
    # Box lines with crisp edges, so that no seam shows where two cells meet.
    out.append('<g font-family="%s" font-size="%d" xml:space="preserve" shape-rendering="crispEdges">'
               % (FONT, FONT_SIZE))
    for row in range(ROWS):
        line, attributes = screen.text[row], screen.attributes[row]
        column = 0
        while column < COLUMNS:
            character, attribute = line[column], attributes[column]
            if character in BOX_ARMS:
                out += box_lines(character, column * CELL_WIDTH, row * CELL_HEIGHT, PALETTE[attribute & 15],
                                 PALETTE[attribute >> 4 & 7])
                column += 1
                continue
            end = column
            while end < COLUMNS and attributes[end] == attribute and line[end] not in BOX_ARMS:
                end += 1
            run = line[column:end]
            start = column + len(run) - len(run.lstrip(" "))
            run = run.strip(" ")
            if run:
                out.append('<text x="%d" y="%d" textLength="%d" lengthAdjust="spacingAndGlyphs" fill="%s">%s</text>'
                           % (start * CELL_WIDTH, row * CELL_HEIGHT + BASELINE, len(run) * CELL_WIDTH,
                              PALETTE[attribute & 15], escape(run)))
            column = end
    out.append("</g>")
    # The cursor: the PC's underline in the colour of its cell's text.
    column, row = screen.cursor
    if 1 <= column <= COLUMNS and 1 <= row <= ROWS:
        attribute = screen.attributes[row - 1][column - 1]
        out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                   % ((column - 1) * CELL_WIDTH, (row - 1) * CELL_HEIGHT + 13, CELL_WIDTH, 2,
                      PALETTE[attribute & 15]))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="compare, write nothing")
    parser.add_argument("--cases", type=pathlib.Path, default=ROOT / "tests" / "golden" / "cases")
    parser.add_argument("--pictures", type=pathlib.Path, default=ROOT / "docs" / "pictures")
    options = parser.parse_args()

    differing = []
    for name, title, case, texts in PICTURES:
        transcript = options.cases / case / "expected.log"
        try:
            screen = pick(read_screens(transcript), texts)
        except (OSError, ValueError, IndexError) as error:
            sys.exit("screen-pictures: %s: %s" % (transcript, error))
        if screen is None:
            sys.exit("screen-pictures: no screen of %s shows %s" % (transcript, " and ".join(map(repr, texts))))
        picture = svg(screen, title)
        target = options.pictures / name
        if options.check:
            if not target.is_file() or target.read_text(encoding="utf-8") != picture:
                differing.append(str(target))
        else:
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(picture, encoding="utf-8")
    if differing:
        sys.exit("screen-pictures: not what the transcripts make (scripts/screen-pictures.py redraws them): "
                 + ", ".join(differing))


if __name__ == "__main__":
    main()
