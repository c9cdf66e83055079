"""The operations of kpx_bench done by Pillow, in process, on one thread.

Pillow keeps an "RGB" picture as four bytes a pixel, as the plug-in keeps its 32-bit pictures.
The source is pseudo-random (no operation here depends on the pixel values). Each figure is the
median of the timed repetitions after one warm-up; the result is dropped untimed.

    pillow_bench.py [--reps N] [--size WxH]... [--out FILE]

Run it with Debian's python3 (its python3-pil).
"""

import argparse
import gc
import random
import statistics
import sys
import time

import PIL
from PIL import Image, ImageOps

Transpose = getattr(Image, "Transpose", Image)
Resampling = getattr(Image, "Resampling", Image)
WHITE = (255, 255, 255)


def operations(source):
    size = source.size
    rgb = source.tobytes()
    return [
        # Same angle and sense as the plug-in's Rotate(30): counter-clockwise, bilinear, the
        # whole turned picture kept, the corners white.
        ("Rotate 30", lambda: source.rotate(30, resample=Resampling.BILINEAR, expand=True, fillcolor=WHITE)),
        ("Rotate90", lambda: source.transpose(Transpose.ROTATE_90)),
        ("Rotate180", lambda: source.transpose(Transpose.ROTATE_180)),
        ("Rotate270", lambda: source.transpose(Transpose.ROTATE_270)),
        ("HMirror", lambda: source.transpose(Transpose.FLIP_LEFT_RIGHT)),
        ("VMirror", lambda: source.transpose(Transpose.FLIP_TOP_BOTTOM)),
        # Pillow inverts into a new picture; it has no inversion in place.
        ("Invert (whole)", lambda: ImageOps.invert(source)),
        ("Clone", lambda: source.copy()),
        # Three bytes a pixel, red, green, blue: the picture string's pixels.
        ("PicturetoBinaryString", lambda: source.tobytes()),
        ("BinaryStringtoPicture", lambda: Image.frombytes("RGB", size, rgb)),
    ]


def median_ms(run, reps):
    times = []
    for k in range(reps + 1):
        start = time.perf_counter()
        result = run()
        elapsed = time.perf_counter() - start
        del result
        gc.collect()
        if k > 0:
            times.append(elapsed * 1000)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reps", type=int, default=0)
    parser.add_argument("--size", action="append", default=[])
    parser.add_argument("--out")
    args = parser.parse_args()
    sizes = [tuple(int(v) for v in s.split("x")) for s in args.size] or [(1000, 1000), (4000, 3000)]
    out = open(args.out, "w") if args.out else None
    rng = random.Random(2463534242)
    for width, height in sizes:
        reps = args.reps or (15 if width * height <= 1000000 else 9)
        source = Image.frombytes("RGB", (width, height), rng.randbytes(3 * width * height))
        print(f"== {width} x {height}, Pillow {PIL.__version__}, one thread, median of {reps} ==")
        for name, run in operations(source):
            ms = median_ms(run, reps)
            print(f"{name:<24} {ms:9.2f} ms")
            if out:
                out.write(f"op\t{width}x{height}\t{name}\t{ms:.4f}\n")
        print()
    if out:
        out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
