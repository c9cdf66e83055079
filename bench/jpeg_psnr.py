"""The JPEG writers at equal file size: the PSNR of kpx's JPEG of a picture against the PSNR that
Pillow reaches at the same file size, found between the two Pillow qualities whose files bracket
kpx's size (PSNR taken as linear in the size between them), 4:2:0 as both write by default.

    /usr/bin/python3 bench/jpeg_psnr.py ORIGINAL KPX.jpg WORKDIR   (Debian's Python, with python3-pil)

Prints one line: kpx's size in bytes, kpx's PSNR, Pillow's qualities bracketing that size,
Pillow's PSNR at that size, and the difference (kpx less Pillow), in dB.
"""
import math
import os
import sys

from PIL import Image, ImageChops


def psnr(a, b):
    """PSNR in dB of two RGB pictures of one size, over every channel of every pixel."""
    histogram = ImageChops.difference(a, b).histogram()
    squares = sum(count * (value % 256) ** 2 for value, count in enumerate(histogram))
    mse = squares / (3.0 * a.width * a.height)
    return float("inf") if mse == 0 else 10 * math.log10(255.0 * 255.0 / mse)


def main():
    original = Image.open(sys.argv[1]).convert("RGB")
    ours = sys.argv[2]
    work = sys.argv[3]
    size = os.path.getsize(ours)
    ours_psnr = psnr(original, Image.open(ours).convert("RGB"))
    points = {}

    def pillow(quality):
        if quality not in points:
            path = os.path.join(work, "pillow-%d.jpg" % quality)
            original.save(path, quality=quality, subsampling="4:2:0")
            points[quality] = (os.path.getsize(path), psnr(original, Image.open(path).convert("RGB")))
            os.remove(path)
        return points[quality]

    # The file size grows with the quality: the last quality at or below kpx's size, by halving.
    low, high = 1, 100
    while high - low > 1:
        middle = (low + high) // 2
        if pillow(middle)[0] <= size:
            low = middle
        else:
            high = middle
    (low_size, low_psnr), (high_size, high_psnr) = pillow(low), pillow(high)
    if high_size == low_size:
        at_size = low_psnr
    else:
        t = min(max((size - low_size) / float(high_size - low_size), 0.0), 1.0)
        at_size = low_psnr + t * (high_psnr - low_psnr)
    print("%d %.2f %d-%d %.2f %+.2f" % (size, ours_psnr, low, high, at_size, ours_psnr - at_size))


if __name__ == "__main__":
    main()
