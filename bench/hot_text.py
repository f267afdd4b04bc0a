"""Writes the list of the code that a start runs, which the link lays out
together.

usage: hot_text.py --binary ZUZ_INSTALL --map LINK_MAP --script OUT

The kernel maps the pages of a binary 64 KiB at a time around each page a
run touches, so code that runs at start, scattered among code that does
not, makes nearly the whole text resident. This runs the bench's short run
and its key run (scenarios.py) under callgrind, finds the input sections
(the link map's, of a build with one section per function) whose code
ran, and writes their patterns, which the link puts at the head of .text
(src/frontend/hot_text.cmake): our functions by their sections (with every
clone of each), the archives' members by name. A pattern that matches
nothing in a later build is ignored, so the list only ages: run
bench/hot-text again after changes to what a start runs.
"""

import argparse
import bisect
import os
import re
import sys

from measure import run
from scenarios import Zuz

CALLGRIND_OPTIONS = ["--dump-instr=yes", "--compress-pos=no", "--compress-strings=no"]

# Members of the C library that a native start runs and a run under
# valgrind does not: valgrind gives the program no vDSO, whose set-up
# (a link map for it, its hash table, the lookup of its symbols) runs
# before main.
NATIVE_ONLY = [
    ("libc.a", "dl-lookup.o", ".text"),
    ("libc.a", "dl-misc.o", ".text"),
    ("libc.a", "dl-object.o", ".text"),
    ("libc.a", "dl-setup_hash.o", ".text"),
    ("libc.a", "pthread_mutex_lock.o", ".text"),
    ("libc.a", "pthread_mutex_unlock.o", ".text"),
]

# The C library picks each string function's variant for the processor
# it runs on; valgrind's processor has AVX2, others AVX-512 as well, whose
# variants (EVEX) stand beside the AVX2 ones that ran.
AVX2_VARIANT = re.compile(r"^(libc\.a):([a-z_]+)-avx2?(-[a-z_-]+)?\.o$")


def processor_variants(archive_member):
    """The patterns of the other variants of a string function of the C
    library, given the "archive:member" of its AVX2 variant."""
    match = AVX2_VARIANT.match(archive_member)
    if not match:
        return []
    archive, function, rest = match.groups()
    return [f"*{archive}:{function}-evex{rest or ''}.o(.text .text.*)"]


# Section names of one function: the prefix GCC gives it and the
# function's own name; a clone (.constprop.0, .lto_priv.0, ...) adds a
# suffix after a dot, which no mangled name holds.
FUNCTION_PREFIXES = (".text.unlikely.", ".text.startup.", ".text.hot.", ".text.")

HEADER = """\
/* The input sections of the code that a start and the first screens run,
   which the link lays out together at the head of .text, so that a run
   maps few pages of code that it does not run (hot_text.cmake). Written
   by bench/hot-text; a pattern that matches nothing is ignored. */
"""


def input_sections(map_path):
    """The input sections of the text in a GNU ld link map: (address,
    size, section name, file), by address."""
    sections = []
    in_text = False
    pending = None
    one_line = re.compile(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    continued = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    with open(map_path) as link_map:
        for line in link_map:
            line = line.rstrip("\n")
            if line.startswith("."):
                in_text = line.split()[0].startswith(".text")
                pending = None
                continue
            if not in_text:
                continue
            match = one_line.match(line)
            if match:
                name, address, size, path = match.groups()
                sections.append((int(address, 16), int(size, 16), name, path))
                pending = None
                continue
            if pending is not None:
                match = continued.match(line)
                if match:
                    address, size, path = match.groups()
                    sections.append((int(address, 16), int(size, 16), pending, path))
                pending = None
                continue
            if re.match(r"^ \.\S+$", line):
                pending = line.strip()
    return sorted(s for s in sections if s[1] > 0)


def executed_addresses(profile, binary):
    """The addresses of the instructions that ran in the binary, from a
    callgrind profile with instruction positions."""
    addresses = set()
    ours = False
    with open(profile) as lines:
        for line in lines:
            if line.startswith("ob="):
                ours = os.path.realpath(line[3:].strip()) == binary
            elif ours and line.startswith("0x"):
                addresses.add(int(line.split()[0], 16))
    return addresses


def pattern(name, path):
    """The linker script pattern of one input section."""
    member = re.search(r"([^/]+\.a)\(([^)]+)\)$", path)
    if member:
        return f"*{member.group(1)}:{member.group(2)}({name})"
    for prefix in FUNCTION_PREFIXES:
        if name.startswith(prefix) and len(name) > len(prefix):
            function = prefix + name[len(prefix):].split(".")[0]
            return f"*({function} {function}.*)"
    return f"*{os.path.basename(path)}({name})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--script", required=True)
    arguments = parser.parse_args()
    binary = os.path.realpath(arguments.binary)

    sections = input_sections(arguments.map)
    starts = [s[0] for s in sections]
    program = Zuz(binary)
    ran = set()
    for name, (argv, script) in (("short", program.short_run()), ("keys", program.keys_run())):
        profile = os.path.join(os.path.dirname(os.path.realpath(arguments.map)), f"hot-text.{name}.callgrind")
        print(f"hot-text: the {name} run under callgrind", file=sys.stderr, flush=True)
        result = run(argv, script, "callgrind", callgrind_options=CALLGRIND_OPTIONS, profile=profile)
        if result.status != 0:
            sys.exit(f"hot-text: the {name} run ended with status {result.status}")
        for address in executed_addresses(profile, binary):
            index = bisect.bisect_right(starts, address) - 1
            if index >= 0 and address < sections[index][0] + sections[index][1]:
                ran.add(index)
    if not ran:
        sys.exit("hot-text: no code of the binary ran, or the map is not the binary's")

    patterns = {pattern(sections[i][2], sections[i][3]) for i in ran}
    for line in list(patterns):
        member = re.match(r"^\*([^(]+)\(", line)
        if member:
            patterns.update(processor_variants(member.group(1)))
    patterns |= {f"*{archive}:{member}({name})" for archive, member, name in NATIVE_ONLY}
    size = sum(sections[i][1] for i in ran)
    with open(arguments.script, "w") as out:
        out.write(HEADER)
        for line in sorted(patterns):
            out.write(f"{line}\n")
    print(f"hot-text: {len(patterns)} patterns, {size:,} bytes of code that ran, in {arguments.script}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
