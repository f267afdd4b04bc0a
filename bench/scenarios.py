"""What is measured: the same moments in zuz-install, dialog and whiptail.

  short run    start, the first question, the answer that ends the program
               (zuz-install: title, introduction, N; dialog and whiptail: a
               --msgbox and Enter)
  first frame  what the program sends until its first screen stands
               (zuz-install: the title screen; the others: the --msgbox)
  idle key     a key the screen ignores (x at the introduction, x in the
               --msgbox)
  redraw key   a key that redraws a menu (zuz-install: Enter at the drive
               prompt, which draws the main menu afresh; the others: Down and
               Up in a --menu of the same eight items)

The curses floor (bench/floor/curses_floor.c) has a short run only: start,
its one line, the key that ends it.
"""

from measure import Expect, Key, Settle

DOWN = "\x1bOB"  # what xterm's cursor keys send in application mode
UP = "\x1bOA"
KEY_REPEATS = 6

MENU_ITEMS = [
    "Select Color Device",
    "Select CONFIG.SYS Location",
    "Save Current AUTOEXEC.BAT",
    "Save Current CONFIG.SYS",
    "Select ZUZ Files Location",
    "Copy ZUZ Files To Directory",
    "Complete Installation",
    "Exit",
]

TITLE_TEXT = ("Chromaplane\nZUZ Installation\nVersion 1.0\n\n"
              "Copyright (c) 1991\nAll Rights Reserved\nVellumworks\nFairhaven")


class Zuz:
    name = "zuz-install"

    def __init__(self, binary):
        self.binary = binary

    def short_run(self):
        return [self.binary], [
            Expect("Fairhaven", "first frame"),
            Expect("Continue installation"),
            Key("N"),
        ]

    def keys_run(self):
        script = [Expect("Continue installation")]
        script += [Key("x", "idle key") for _ in range(KEY_REPEATS)]
        script += [Key("Y")]
        for _ in range(KEY_REPEATS):
            script += [Key("2"), Key("\r", "redraw key")]
        script += [Key("8"), Key("Y")]
        return [self.binary], script


class CursesFloor:
    """The least a curses program can do: initscr, one printw, getch, endwin."""
    name = "curses floor"

    def __init__(self, binary):
        self.binary = binary

    def short_run(self):
        return [self.binary], [
            Expect("ZUZ Installation", "first frame"),
            Key("N"),
        ]


class DialogLike:
    def __init__(self, name):
        self.name = name

    def short_run(self):
        return [self.name, "--msgbox", TITLE_TEXT, "14", "40"], [
            Settle("first frame"),
            Key("\r"),
        ]

    def idle_run(self):
        script = [Settle()] + [Key("x", "idle key") for _ in range(KEY_REPEATS)] + [Key("\r")]
        return [self.name, "--msgbox", TITLE_TEXT, "14", "40"], script

    def keys_run(self):
        items = []
        for number, label in enumerate(MENU_ITEMS, 1):
            items += [str(number), label]
        script = [Settle()]
        for _ in range(KEY_REPEATS // 2):
            script += [Key(DOWN, "redraw key")]
        for _ in range(KEY_REPEATS // 2):
            script += [Key(UP, "redraw key")]
        script += [Key("\r")]
        return [self.name, "--menu", "ZUZ Installation", "20", "60", str(len(MENU_ITEMS))] + items, script
