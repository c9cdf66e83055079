"""Tables from the figures of kpx_bench, pillow_bench.py and magick_bench, with the targets.

    compare_table.py --ours LABEL OURS [--ours LABEL OURS]... PILLOW MAGICK [--header TEXT] [--out FILE]

Each input holds tab-separated lines as the programs write them with --out. One table and one list
of targets for each build of the plug-in (LABEL, e.g. "32-bit DLL", and kpx_bench's figures with
it), then, for two builds or more, their whole calls and kernels side by side.
"""

import argparse
import sys

OPERATIONS = ["Rotate 30", "Rotate90", "Rotate180", "Rotate270", "HMirror", "VMirror", "Invert (whole)", "Clone",
              "PicturetoBinaryString", "BinaryStringtoPicture"]

# (what, operation, measured figure, reference, most allowed)
TARGETS = [
    ("Rotate 30, whole call / Pillow's rotate", "Rotate 30", "whole", "pillow", 0.5),
    # The four host pictures alone cost more than a tenth of ImageMagick's shear rotation here, so the
    # whole call is held to its own floor: those pictures made, written once and released.
    ("Rotate 30, whole call / its four pictures alone", "Rotate 30", "whole", "floor", 1.15),
    ("Rotate 30, kernels (copy to Q, three shears) / memcpy", "Rotate 30", "kernel", "memcpy", 8),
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


def build_lines(label, ours, bases, memory, pillow, magick):
    lines = []
    sizes = sorted({size for size, _ in ours}, key=lambda s: [int(v) for v in s.split("x")])
    for size in sizes:
        w, h = size.split("x")
        copy, fresh = bases.get((size, "memcpy")), bases.get((size, "fresh"))
        lines.append(f"The {label}: {w} x {h}, 32-bit pixels, one thread; medians in ms; memcpy {copy:.2f} ms, "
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
        lines.append(f"The {label}, memory, Rotate 30 at {size.replace('x', ' x ')}: peak working set grew by "
                     f"{growth / 1e6:.1f} MB; the four pictures Q, U, V and the result hold {four / 1e6:.1f} MB "
                     f"({growth / four:.2f} of it)")
        lines.append("")

    lines.append(f"The {label}, targets at {TARGET_SIZE.replace('x', ' x ')}, ratios from this run:")
    met = 0
    copy, fresh = bases.get((TARGET_SIZE, "memcpy")), bases.get((TARGET_SIZE, "fresh"))
    for what, op, figure, reference, most in TARGETS:
        mine = ours.get((TARGET_SIZE, op))
        base = {"memcpy": copy, "fresh": fresh, "floor": bases.get((TARGET_SIZE, "rotationPictures")),
                "pillow": pillow.get((TARGET_SIZE, op)), "magick": magick.get((TARGET_SIZE, op))}[reference]
        if mine is None or not base:
            lines.append(f"  {what:<58} no figure")
            continue
        value = mine[figure] / base
        ok = value <= most
        met += ok
        lines.append(f"  {what:<58} {value:7.3f}  (at most {most:g})  {'met' if ok else 'MISSED'}")
    lines.append(f"  {met} of {len(TARGETS)} targets met")
    lines.append("")

    lines.append(f"The {label}, how the costs grow with the size (kernel / memcpy; Rotate 30's whole call / its "
                 f"four pictures alone):")
    for size in sizes:
        copy, floor = bases.get((size, "memcpy")), bases.get((size, "rotationPictures"))
        w, h = (int(v) for v in size.split("x"))
        parts = [f"memcpy {copy:.2f} ms"]
        rotate = ours.get((size, "Rotate 30"))
        if rotate and floor:
            parts.append(f"Rotate 30 whole {rotate['whole']:.1f} ms = {rotate['whole'] / floor:.2f} x {floor:.1f} ms, "
                         f"kernel {rotate['kernel']:.1f} ms = {rotate['kernel'] / copy:.2f} x")
        for op in ("Rotate90", "Rotate270", "HMirror", "VMirror"):
            mine = ours.get((size, op))
            if mine:
                parts.append(f"{op} {mine['kernel'] / copy:.2f} x")
        lines.append(f"  {w * h / 1e6:5.1f} MP ({w} x {h}): " + "; ".join(parts))
    lines.append("")
    return lines


def side_by_side(builds):
    """The builds' whole calls and kernels in one table for each size: ms, and each build's over the first's."""
    lines = []
    first_label, first = builds[0][0], builds[0][1]
    sizes = sorted({size for _, ours, _, _ in builds for size, _ in ours},
                   key=lambda s: [int(v) for v in s.split("x")])
    for size in sizes:
        w, h = size.split("x")
        lines.append(f"The builds side by side: {w} x {h}, medians in ms; each over the {first_label}")
        head = f"{'operation':<22}"
        for label, _, _, _ in builds:
            head += f" {label + ' whole':>18} {'kernel':>8}"
        for label, _, _, _ in builds[1:]:
            head += f" {'whole ratio':>12} {'kernel ratio':>12}"
        lines.append(head)
        for op in OPERATIONS:
            figures = [ours.get((size, op)) for _, ours, _, _ in builds]
            if any(f is None for f in figures):
                continue
            row = f"{op:<22}"
            for f in figures:
                row += f" {f['whole']:18.2f} {f['kernel']:8.2f}"
            base = figures[0]
            for f in figures[1:]:
                row += f" {f['whole'] / base['whole']:12.3f} {f['kernel'] / base['kernel']:12.3f}"
            lines.append(row)
        lines.append("")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ours", nargs=2, action="append", metavar=("LABEL", "FILE"), required=True)
    parser.add_argument("pillow")
    parser.add_argument("magick")
    parser.add_argument("--header", default="")
    parser.add_argument("--out")
    args = parser.parse_args()
    pillow, magick = read_other(args.pillow), read_other(args.magick)
    builds = [(label,) + read_ours(path) for label, path in args.ours]

    lines = []
    if args.header:
        lines += args.header.splitlines() + [""]
    for label, ours, bases, memory in builds:
        lines += build_lines(label, ours, bases, memory, pillow, magick)
    if len(builds) > 1:
        lines += side_by_side(builds)
    text = "\n".join(lines).rstrip("\n") + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
