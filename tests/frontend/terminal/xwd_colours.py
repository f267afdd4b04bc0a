#!/usr/bin/env python3
"""The colours of a screenshot in X's window dump format (xwd), as the
pixels show them: one line per colour, "#RRGGBB COUNT", the commonest
first. Reads TrueColor and DirectColor dumps of 16, 24 or 32 bits a pixel.

usage: xwd_colours.py FILE
"""
import struct
import sys
from collections import Counter

HEADER_FIELDS = 25


def mask_shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift, mask


def colours(data):
    fields = struct.unpack(">%dI" % HEADER_FIELDS, data[: 4 * HEADER_FIELDS])
    (header_size, version, _format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_per_rgb, _entries,
     ncolours) = fields[:20]
    if version != 7:
        raise ValueError("not an X11 window dump (version %d)" % version)
    if bits_per_pixel not in (16, 24, 32):
        raise ValueError("%d bits a pixel are not read here" % bits_per_pixel)
    start = header_size + 12 * ncolours
    step = bits_per_pixel // 8
    order = "big" if byte_order == 1 else "little"
    channels = [mask_shift(m) for m in (red_mask, green_mask, blue_mask)]
    counts = Counter()
    for y in range(height):
        row = data[start + y * bytes_per_line: start + y * bytes_per_line + width * step]
        counts.update(row[x: x + step] for x in range(0, len(row), step))
    result = Counter()
    for raw, count in counts.items():
        pixel = int.from_bytes(raw, order)
        rgb = 0
        for shift, mask in channels:
            rgb = rgb << 8 | ((pixel >> shift) & mask) * 255 // mask
        result[rgb] += count
    return result


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    with open(sys.argv[1], "rb") as dump:
        data = dump.read()
    try:
        found = colours(data)
    except (ValueError, struct.error) as error:
        sys.exit("xwd_colours.py: %s: %s" % (sys.argv[1], error))
    for rgb, count in found.most_common():
        print("#%06X %d" % (rgb, count))


if __name__ == "__main__":
    main()
