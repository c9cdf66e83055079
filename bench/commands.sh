#!/bin/sh
# The kpx command as a whole against ImageMagick's convert doing the same to the same files:
# rotate90, hmirror and rotate 30 on a 6000 x 4000 24-bit BMP and on a PNG of that picture, each
# timed from the shell as a user runs it (bin/kpx with Wine's server already up, as after a first
# command), the median of several runs, kpx and convert in turn, in one go. A second table says where kpx's time went, from
# the phases kpx reports with KPX_TIMINGS; what is left of the wall time is Wine starting and
# ending the process (and bin/kpx's shell).
#
#   bench/commands.sh [--reps N] [--size WxH] [--files "bmp png"] [--dir DIR] [--arch 64|32] [--only "ops png jpeg"]
#
# 5 runs, 6000x4000, both files and the 64-bit kpx (bin/kpx's default) unless told. The pictures and the results go in DIR
# (build/bench/commands unless told) and are removed at the end; --dir /dev/shm/kpx-commands
# keeps the disk out of the figures, whose writing of 72 MB takes from 30 ms to 0.8 s on a shared
# machine.
#
# A third table has the target for writing PNG: `kpx clone` of a 20-megapixel BMP into a PNG
# against `vips copy` of the same BMP into a PNG, within 1.5 times vips' time. A fourth has the
# target for writing JPEG, on a photograph (Debian's "Kleiber", 6028 x 3391, scaled to the size):
# `kpx clone photo.bmp out.jpg` (quality 90, 4:2:0) within 1.5 times `convert photo.bmp -quality 90
# out.jpg`, each the whole command reading the same 24-bit BMP and writing the JPEG; ImageMagick 6
# writes 4:4:4 at quality 90 and above, so two more rows time both at 4:2:0 and both at 4:4:4,
# and a column gives kpx's writing of the JPEG alone (its "write" phase: the copy of the rows and
# the encoding). A fifth has the target for the JPEG's quality: kpx's PSNR within 1 dB of
# Pillow's at the same file size, both 4:2:0 (bench/jpeg_psnr.py), on the photograph and on
# Debian's "Painting Colors" (6000 x 4000, smooth), at its size and scaled to 4500 x 3000.
#
# --only "ops png jpeg" runs some of the tables (all unless told).
#
# Prints the tables and writes them to build/bench/commands.txt (or $KPX_COMMANDS_OUT). Installs
# what it needs (ImageMagick, libvips-tools for the PNG target, Pillow for the JPEG one), with sudo when not root. Takes a few minutes, most of them
# ImageMagick's PNG encoder.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${KPX_BUILD_DIR:-$here/build}"
build64="${KPX_BUILD64_DIR:-$build-x64}"
work="$build/bench/commands"
out="${KPX_COMMANDS_OUT:-$build/bench/commands.txt}"
reps=5
size=6000x4000
files="bmp png"
arch=64
only="ops png jpeg"
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --dir) work=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: bench/commands.sh [--reps N] [--size WxH] [--files \"bmp png\"] [--dir DIR] [--arch 64|32] [--only \"ops png jpeg\"]" >&2; exit 2 ;;
  esac
done

KPX_EXTRA_PACKAGES="${KPX_EXTRA_PACKAGES:-} imagemagick libvips-tools python3-pil" "$here/scripts/setup.sh"
case "$arch" in
  32) tree=$build ;;
  64) tree=$build64 ;;
  *) echo "commands: --arch takes 64 or 32, not $arch" >&2; exit 2 ;;
esac
KPX_BUILD_DIR="$build" KPX_BUILD64_DIR="$build64" "$here/scripts/build.sh" --arch "$arch" >&2
# bin/kpx runs the build that KPX_ARCH names.
export KPX_ARCH="$arch" KPX_BUILD_DIR="$build" KPX_BUILD64_DIR="$build64"
mkdir -p "$work" "$(dirname "$out")"
# ImageMagick's own convert, by its full name: another program of that name may come first on PATH.
convert=/usr/bin/convert
vips=/usr/bin/vips
# Debian's Python, for which python3-pil is installed: another python3 may come first on PATH.
python=/usr/bin/python3
wanted() { case " $only " in *" $1 "*) return 0 ;; esac; return 1; }
kpx="$here/bin/kpx"

# The picture: a fractal landscape of colour, smooth enough for PNG to compress as it does a
# photograph, made at a quarter of the size and scaled up.
width=${size%x*}
height=${size#*x}
load_before=$(uptime | sed 's/.*load average: //')
echo "commands: making the pictures" >&2
"$convert" -seed 7 -size "$((width / 4))x$((height / 4))" plasma:fractal -resize "${size}!" -type TrueColor \
  "BMP3:$work/picture.bmp"
if wanted ops; then "$convert" "$work/picture.bmp" "$work/picture.png"; fi
# The PNG target's picture: 5477 x 3652, 20 megapixels, made the same way.
if wanted png; then
  "$convert" -seed 7 -size 1369x913 plasma:fractal -resize "5477x3652!" -type TrueColor "BMP3:$work/picture20.bmp"
fi

# The JPEG targets' pictures: a photograph at the size, and a smooth painting at its own 6000 x
# 4000 and scaled to 4500 x 3000, as 24-bit BMPs.
backgrounds=/usr/share/backgrounds
if wanted jpeg; then
  "$convert" "$backgrounds/Kleiber_by_Lukas_Baubkus.jpg" -resize "${size}!" -type TrueColor "BMP3:$work/photo.bmp"
  "$convert" "$backgrounds/Painting-Colors_by__herobrine7gamer.jpg" -type TrueColor "BMP3:$work/painting.bmp"
  "$convert" "$backgrounds/Painting-Colors_by__herobrine7gamer.jpg" -resize "4500x3000!" -type TrueColor \
    "BMP3:$work/painting4500.bmp"
fi

# Wine: a persistent server and a booted prefix, as after a first command; stopped at the end.
export KPX_WINEPREFIX="$tree/wineprefix"
WINEPREFIX="$KPX_WINEPREFIX" wineserver -p >/dev/null 2>&1 </dev/null || true
"$here/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1 </dev/null || true
trap 'WINEPREFIX="$KPX_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true; rm -f "$work"/picture.* "$work"/picture20.* "$work"/photo.* "$work"/painting*.* "$work"/*-out.* "$work"/kpx-q90*.jpg' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of a command line in the work folder; prints its wall time in ms. The results of the
# run before are removed and every dirty page written out first, so that each program writes a
# new file and no run waits for another's writing or for the disk's release of a file replaced.
run_once() {
  rm -f "$work"/*-out.*
  sync
  start=$(now_ms)
  (cd "$work" && "$@") >/dev/null 2>"$work/stderr.txt" || {
    echo "commands: failed: $*" >&2
    cat "$work/stderr.txt" >&2
    return 1
  }
  end=$(now_ms)
  echo $((end - start))
}

# reps runs of kpx with the arguments $1 and of convert with $2 (words without spaces), in turn,
# so that both meet the machine in the same state; prints the two median wall times in ms. kpx's
# phases of every run are kept in $work/phases.txt.
compare() {
  : >"$work/walls-kpx.txt"
  : >"$work/walls-convert.txt"
  : >"$work/phases.txt"
  i=0
  while [ "$i" -lt "$reps" ]; do
    # shellcheck disable=SC2086
    wall=$(run_once env KPX_TIMINGS=1 "$kpx" $1) || return 1
    echo "$wall" >>"$work/walls-kpx.txt"
    grep '^kpx: timings' "$work/stderr.txt" | sed "s/^/$wall /" >>"$work/phases.txt" || true
    if [ -n "$2" ]; then
      # shellcheck disable=SC2086
      wall=$(run_once "$convert" $2) || return 1
      echo "$wall" >>"$work/walls-convert.txt"
    fi
    i=$((i + 1))
  done
  echo "$(median <"$work/walls-kpx.txt") $(if [ -n "$2" ]; then median <"$work/walls-convert.txt"; else echo 0; fi)"
}

# The median of one phase of kpx's report ("read", "write", ...), or of the wall time less all
# the phases.
phase() {
  if [ "$1" = "wine" ]; then
    sed 's/^\([0-9]*\) .*, all \([0-9.]*\)$/\1 \2/' "$work/phases.txt" | awk '{ print $1 - $2 }' | median
  else
    sed -n "s/.* $1 \([0-9.]*\).*/\1/p" "$work/phases.txt" | median
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
seconds() { awk -v a="$1" 'BEGIN { printf "%.2f", a / 1000 }'; }

# One untimed round first: the machine settles after making the pictures (the disk is still
# writing them out), and both programs' files are in the page cache.
run_once "$kpx" rotate90 picture.bmp kpx-out.bmp >/dev/null || exit 1
run_once "$convert" picture.bmp -rotate 90 convert-out.bmp >/dev/null || exit 1

table="$work/table.txt"
where="$work/where.txt"
: >"$table"
: >"$where"
help=$(compare --help "") || exit 1
help=${help% *}
wanted ops || files=""
for file in $files; do
  for operation in rotate90 hmirror rotate30; do
    case "$operation" in
      rotate90) ours="rotate90" theirs="-rotate 90" ;;
      hmirror) ours="hmirror" theirs="-flop" ;;
      rotate30) ours="rotate 30" theirs="-background white -rotate 30" ;;
    esac
    echo "commands: $operation on the $file" >&2
    both=$(compare "$ours picture.$file kpx-out.$file" "picture.$file $theirs convert-out.$file") || exit 1
    kpx_ms=${both% *}
    im_ms=${both#* }
    wine=$(phase wine)
    load=$(phase "load the plug-in")
    read=$(phase read)
    method=$(phase "the plug-in's method")
    write=$(phase write)
    release=$(phase release)
    place=$(phase "put the file in place")
    target="-"
    if [ "$file" = bmp ] && [ "$operation" != rotate30 ]; then
      target=$(awk -v a="$kpx_ms" -v b="$im_ms" 'BEGIN { print (a <= 1.2 * b) ? "met (at most 1.2)" : "NOT met (at most 1.2)" }')
    fi
    name=$(echo "$operation" | sed 's/rotate30/rotate 30/')
    upper=$(echo "$file" | tr a-z A-Z)
    echo "| $name | $upper | $(seconds "$kpx_ms") | $(seconds "$im_ms") | $(ratio "$kpx_ms" "$im_ms") | $target |" >>"$table"
    echo "| $name | $upper | $wine | $load | $read | $method | $write | $release | $place |" >>"$where"
  done
done

# Writing a 20-megapixel PNG: kpx and vips in turn, each from the same BMP.
if wanted png; then
echo "commands: writing a 20-megapixel PNG" >&2
: >"$work/walls-kpx.txt"
: >"$work/walls-vips.txt"
i=0
while [ "$i" -lt "$reps" ]; do
  run_once "$kpx" clone picture20.bmp kpx-out.png >>"$work/walls-kpx.txt" || exit 1
  run_once "$vips" copy picture20.bmp vips-out.png >>"$work/walls-vips.txt" || exit 1
  i=$((i + 1))
done
png_kpx=$(median <"$work/walls-kpx.txt")
png_vips=$(median <"$work/walls-vips.txt")
run_once "$kpx" clone picture20.bmp kpx-out.png >/dev/null || exit 1
png_kpx_mb=$(awk -v a="$(stat -c %s "$work/kpx-out.png")" 'BEGIN { printf "%.1f", a / 1e6 }')
run_once "$vips" copy picture20.bmp vips-out.png >/dev/null || exit 1
png_vips_mb=$(awk -v a="$(stat -c %s "$work/vips-out.png")" 'BEGIN { printf "%.1f", a / 1e6 }')
png_target=$(awk -v a="$png_kpx" -v b="$png_vips" 'BEGIN { print (a <= 1.5 * b) ? "met (at most 1.5)" : "NOT met (at most 1.5)" }')
fi

# Writing a JPEG at quality 90 from the photograph's BMP: kpx and convert in turn, at each one's
# default (kpx 4:2:0, ImageMagick 6 4:4:4 from quality 90), both at 4:2:0 and both at 4:4:4; each
# row with the median of kpx's "write" phase; and convert's reading of the BMP alone. Then kpx's PSNR against Pillow's at the same file
# size, 4:2:0, on each picture.
if wanted jpeg; then
  echo "commands: writing a JPEG" >&2
  : >"$work/jpeg-times.txt"
  for pair in "default:clone photo.bmp kpx-out.jpg:photo.bmp -quality 90 convert-out.jpg" \
    "4:2:0:clone photo.bmp kpx-out.jpg:photo.bmp -quality 90 -sampling-factor 2x2 convert-out.jpg" \
    "4:4:4:clone --sampling 444 photo.bmp kpx-out.jpg:photo.bmp -quality 90 -sampling-factor 1x1 convert-out.jpg"; do
    label=${pair%%:clone*}
    rest=${pair#"$label":}
    both=$(compare "${rest%%:*}" "${rest#*:}") || exit 1
    echo "$label ${both% *} ${both#* } $(phase write) $(phase read)" >>"$work/jpeg-times.txt"
  done
  # convert's reading of the BMP alone, into nothing.
  both=$(compare --help "photo.bmp null:") || exit 1
  jpeg_read=${both#* }
  : >"$work/jpeg-psnr.txt"
  for picture in photo painting painting4500; do
    run_once "$kpx" clone "$picture.bmp" kpx-q90.jpg >/dev/null || exit 1
    echo "$picture $("$python" "$here/bench/jpeg_psnr.py" "$work/$picture.bmp" "$work/kpx-q90.jpg" "$work")" >>"$work/jpeg-psnr.txt"
  done
fi

load_after=$(uptime | sed 's/.*load average: //')
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
threads=$("$convert" -list resource | sed -n 's/^ *Thread: *//p')
bmp_mb=$(($(stat -c %s "$work/picture.bmp") / 1000000))
png_mb=0
if [ -f "$work/picture.png" ]; then png_mb=$(($(stat -c %s "$work/picture.png") / 1000000)); fi
{
  echo "kpx ($arch-bit, with the $arch-bit DLL) against ImageMagick's convert, the whole command from the shell, median of $reps runs, $(date -u +%Y-%m-%d)"
  echo "Load: $load_before before, $load_after after (the 1, 5 and 15-minute load averages)"
  echo "Machine: $cpu, $(nproc) processors, $(uname -sr); $(wine --version); $("$convert" -version | sed -n 's/^Version: \(ImageMagick [^ ]* [^ ]*\).*/\1/p') with $threads threads"
  if wanted ops; then
    echo "The picture: $size, a 24-bit BMP ($bmp_mb MB) and a PNG of it ($png_mb MB), in $work; each result is written in its input's format"
    echo
    echo "| operation | file | kpx (s) | convert (s) | kpx / convert | target |"
    echo "|---|---|---|---|---|---|"
    cat "$table"
    echo
    echo "Where kpx's time went, milliseconds (medians). Wine: the process started and ended, and bin/kpx's shell;"
    echo "kpx --help alone takes $help ms. Read: the file into a host picture; write: the result into a temporary"
    echo "file; release: the host's pictures freed and the plug-in unloaded; put in place: the rename over the old file."
    echo
    echo "| operation | file | Wine | load the plug-in | read | the plug-in's method | write | release | put in place |"
    echo "|---|---|---|---|---|---|---|---|---|"
    cat "$where"
    echo
  fi
  if wanted png; then
    echo "Writing a 20-megapixel PNG (5477 x 3652) from the same 24-bit BMP: kpx clone against $("$vips" --version), median of $reps runs"
    echo
    echo "| command | kpx (s) | vips (s) | kpx / vips | kpx's file (MB) | vips' file (MB) | target |"
    echo "|---|---|---|---|---|---|---|"
    echo "| clone BMP to PNG | $(seconds "$png_kpx") | $(seconds "$png_vips") | $(ratio "$png_kpx" "$png_vips") | $png_kpx_mb | $png_vips_mb | $png_target |"
    echo
  fi
  if wanted jpeg; then
    echo "Writing a JPEG at quality 90 of a $size photograph from its 24-bit BMP: the whole kpx clone against the whole"
    echo "convert -quality 90, median of $reps runs; kpx's read and write: its reading of the BMP into a host picture and its"
    echo "writing of the JPEG (the copy of the rows and the encoding) alone, from KPX_TIMINGS; in seconds"
    echo
    echo "| chroma | kpx (s) | kpx's read (s) | kpx's write (s) | convert (s) | kpx / convert | target |"
    echo "|---|---|---|---|---|---|---|"
    while read -r label k c w r; do
      case "$label" in
        default) name="each one's default (kpx 4:2:0, convert 4:4:4)"
          target=$(awk -v a="$k" -v b="$c" 'BEGIN { print (a <= 1.5 * b) ? "met (at most 1.5)" : "NOT met (at most 1.5)" }') ;;
        *) name="both $label" target="-" ;;
      esac
      echo "| $name | $(seconds "$k") | $(seconds "$r") | $(seconds "$w") | $(seconds "$c") | $(ratio "$k" "$c") | $target |"
    done <"$work/jpeg-times.txt"
    echo
    echo "convert photo.bmp null: (reading the BMP alone) takes $(seconds "$jpeg_read") s."
    echo
    echo "kpx's JPEG at quality 90 (4:2:0) against $("$python" -c 'import PIL; print("Pillow " + PIL.__version__)') at the same file size (4:2:0), PSNR over R, G and B"
    echo
    echo "| picture | kpx's file (MB) | kpx's PSNR (dB) | Pillow's qualities around that size | Pillow's PSNR at that size (dB) | kpx less Pillow (dB) | target |"
    echo "|---|---|---|---|---|---|---|"
    while read -r picture bytes ours between theirs difference; do
      case "$picture" in
        photo) name="photograph, $size" ;;
        painting) name="painting, 6000 x 4000" ;;
        *) name="painting, 4500 x 3000" ;;
      esac
      target=$(awk -v d="$difference" 'BEGIN { print (d >= -1) ? "met (within 1 dB)" : "NOT met (within 1 dB)" }')
      echo "| $name | $(awk -v a="$bytes" 'BEGIN { printf "%.2f", a / 1e6 }') | $ours | $between | $theirs | $difference | $target |"
    done <"$work/jpeg-psnr.txt"
  fi
} | tee "$out"
echo "commands: written to $out" >&2
