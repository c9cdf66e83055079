"""One table from the figures of kpx_bench, pillow_bench.py and magick_bench, with the targets.

    compare_table.py OURS PILLOW MAGICK [--header TEXT] [--out FILE]

Each input holds tab-separated lines as the three programs write them with --out.
"""

import argparse
import sys

OPERATIONS = ["Rotate 30", "Rotate90", "Rotate180", "Rotate270", "HMirror", "VMirror", "Invert (whole)", "Clone",
              "PicturetoBinaryString", "BinaryStringtoPicture"]

# (what, operation, measured figure, reference, most allowed)
TARGETS = [
    ("Rotate 30, whole call / Pillow's rotate", "Rotate 30", "whole", "pillow", 0.5),
    ("Rotate 30, whole call / ImageMagick's shear rotation", "Rotate 30", "whole", "magick", 0.1),
    ("Rotate 30, kernels (copy to Q, three shears) / memcpy", "Rotate 30", "kernel", "memcpy", 25),
    ("Rotate90 kernel / memcpy", "Rotate90", "kernel", "memcpy", 2.5),
    ("Rotate270 kernel / memcpy", "Rotate270", "kernel", "memcpy", 2.5),
    ("Rotate180 kernel / memcpy", "Rotate180", "kernel", "memcpy", 1.5),
    ("HMirror kernel / memcpy", "HMirror", "kernel", "memcpy", 1.5),
    ("VMirror kernel / memcpy", "VMirror", "kernel", "memcpy", 1.5),
    ("Invert kernel / memcpy", "Invert (whole)", "kernel", "memcpy", 1.5),
    ("Rotate90 whole call / memcpy into fresh pages", "Rotate90", "whole", "fresh", 1.5),
    ("Rotate180 whole call / memcpy into fresh pages", "Rotate180", "whole", "fresh", 1.5),
    ("Rotate270 whole call / memcpy into fresh pages", "Rotate270", "whole", "fresh", 1.5),
    ("HMirror whole call / memcpy into fresh pages", "HMirror", "whole", "fresh", 1.5),
    ("VMirror whole call / memcpy into fresh pages", "VMirror", "whole", "fresh", 1.5),
    ("Invert whole call / memcpy into fresh pages", "Invert (whole)", "whole", "fresh", 1.5),
    ("PicturetoBinaryString kernel / memcpy", "PicturetoBinaryString", "kernel", "memcpy", 2.5),
    ("BinaryStringtoPicture kernel / memcpy", "BinaryStringtoPicture", "kernel", "memcpy", 2.5),
]
TARGET_SIZE = "4000x3000"


def read_ours(path):
    ops, bases, memory = {}, {}, None
    with open(path) as f:
        for line in f:
            field = line.rstrip("\n").split("\t")
            if field[0] == "op":
                ops[(field[1], field[2])] = {"whole": float(field[3]), "kernel": float(field[4]),
                                             "same": field[5] == "1"}
            elif field[0] == "base":
                bases[(field[1], field[2])] = float(field[3])
            elif field[0] == "memory":
                memory = (field[1], float(field[2]), float(field[3]))
    return ops, bases, memory


def read_other(path):
    ops = {}
    with open(path) as f:
        for line in f:
            field = line.rstrip("\n").split("\t")
            if field[0] == "op":
                ops[(field[1], field[2])] = float(field[3])
    return ops


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ours")
    parser.add_argument("pillow")
    parser.add_argument("magick")
    parser.add_argument("--header", default="")
    parser.add_argument("--out")
    args = parser.parse_args()
    ours, bases, memory = read_ours(args.ours)
    pillow, magick = read_other(args.pillow), read_other(args.magick)
    sizes = sorted({size for size, _ in ours}, key=lambda s: [int(v) for v in s.split("x")])

    lines = []
    if args.header:
        lines += args.header.splitlines() + [""]
    for size in sizes:
        w, h = size.split("x")
        copy, fresh = bases.get((size, "memcpy")), bases.get((size, "fresh"))
        lines.append(f"{w} x {h}, 32-bit pixels, one thread; medians in ms; memcpy {copy:.2f} ms, "
                     f"memcpy into fresh pages {fresh:.2f} ms")
        lines.append(f"{'operation':<22} {'ours':>8} {'kernel':>8} {'Pillow':>8} {'ours/Pil':>8} "
                     f"{'IM':>8} {'ours/IM':>8}  {'kern/memcpy':>11} {'whole/fresh':>11}")
        for op in OPERATIONS:
            mine = ours.get((size, op))
            if mine is None:
                continue
            p, m = pillow.get((size, op)), magick.get((size, op))
            cell = lambda v: f"{v:8.2f}" if v is not None else f"{'-':>8}"
            ratio = lambda v: f"{mine['whole'] / v:8.3f}" if v else f"{'-':>8}"
            lines.append(f"{op:<22} {mine['whole']:8.2f} {mine['kernel']:8.2f} {cell(p)} {ratio(p)} {cell(m)} "
                         f"{ratio(m)}  {mine['kernel'] / copy:11.2f} {mine['whole'] / fresh:11.2f}"
                         + ("" if mine["same"] else "  (handler and kernel outputs differ!)"))
        floor = bases.get((size, "rotationPictures"))
        p30, m30 = pillow.get((size, "Rotate 30")), magick.get((size, "Rotate 30"))
        if floor and p30 and m30:
            lines.append(f"Rotate 30's four host pictures alone (made, written once, released; no pixel work): "
                         f"{floor:.2f} ms = {floor / p30:.3f} x Pillow, {floor / m30:.3f} x ImageMagick")
        lines.append("")
    if memory:
        size, growth, four = memory
        lines.append(f"Memory, Rotate 30 at {size.replace('x', ' x ')}: peak working set grew by {growth / 1e6:.1f} MB; "
                     f"the four pictures Q, U, V and the result hold {four / 1e6:.1f} MB ({growth / four:.2f} of it)")
        lines.append("")

    lines.append(f"Targets at {TARGET_SIZE.replace('x', ' x ')}, ratios from this run:")
    met = 0
    copy, fresh = bases.get((TARGET_SIZE, "memcpy")), bases.get((TARGET_SIZE, "fresh"))
    for what, op, figure, reference, most in TARGETS:
        mine = ours.get((TARGET_SIZE, op))
        base = {"memcpy": copy, "fresh": fresh, "pillow": pillow.get((TARGET_SIZE, op)),
                "magick": magick.get((TARGET_SIZE, op))}[reference]
        if mine is None or not base:
            lines.append(f"  {what:<58} no figure")
            continue
        value = mine[figure] / base
        ok = value <= most
        met += ok
        lines.append(f"  {what:<58} {value:7.3f}  (at most {most:g})  {'met' if ok else 'MISSED'}")
    lines.append(f"  {met} of {len(TARGETS)} targets met")
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
