#!/bin/sh
# Installs everything the build and the tests need on a Debian machine: the i386 architecture,
# the mingw-w64 cross compilers for i686 and x86-64, 32-bit and 64-bit Wine, Xvfb, CMake, GoogleTest's sources, clang with its
# sanitizer and libFuzzer runtimes for the native kernel build and LLVM's coverage tools, the
# checkers scripts/lint.sh runs (clang-format, clang-tidy, cppcheck), zip and unzip for the
# release archive, the package holding the gallery's photograph, zlib for 32- and 64-bit Windows
# (kpx's PNG writer links it statically), stb_image_write (libstb-dev; kpx's JPEG writer compiles it
# in) and Chromium, in which a test lays out the gallery.
# For the arm64 build: qemu's user-mode emulation of arm64 (enabled in binfmt_misc) and LLVM's
# resource compiler and binary tools, installed; Zig 0.11 from npm and Debian's arm64 Wine,
# fetched into a cache folder ($KPX_ARM64_DIR, by default ~/.cache/kpx-arm64) and never
# installed (apt would remove the x86 Wine for it): scripts/setup-arm64.sh.
# Does nothing when all of it is already there. Uses sudo when not run as root.
set -eu
need=""
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need="$need g++-mingw-w64-i686"
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need="$need g++-mingw-w64-x86-64-posix"
command -v wine >/dev/null 2>&1 || need="$need wine"
dpkg -s wine32:i386 >/dev/null 2>&1 || need="$need wine32:i386"
# 64-bit Wine, for the 64-bit DLL's suite; a prefix it makes runs 32-bit programs as well.
dpkg -s wine64 >/dev/null 2>&1 || need="$need wine64"
command -v xvfb-run >/dev/null 2>&1 || need="$need xvfb"
command -v xauth >/dev/null 2>&1 || need="$need xauth"
command -v cmake >/dev/null 2>&1 || need="$need cmake"
[ -f /usr/src/googletest/CMakeLists.txt ] || need="$need googletest"
command -v clang++ >/dev/null 2>&1 || need="$need clang"
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need="$need libclang-rt-14-dev"
# llvm-profdata and llvm-cov, for scripts/coverage.sh.
command -v llvm-cov-14 >/dev/null 2>&1 || need="$need llvm-14"
for checker in clang-format clang-tidy cppcheck; do
  command -v "$checker" >/dev/null 2>&1 || need="$need $checker"
done
command -v zip >/dev/null 2>&1 || need="$need zip"
command -v unzip >/dev/null 2>&1 || need="$need unzip"
# The photograph of the demo's gallery ("Kleiber" by Lukas Baubkus, CC BY-SA 3.0).
dpkg -s lomiri-wallpapers-20.04 >/dev/null 2>&1 || need="$need lomiri-wallpapers-20.04"
# zlib's static library and headers for both mingw targets, for kpx.
dpkg -s libz-mingw-w64-dev >/dev/null 2>&1 || need="$need libz-mingw-w64-dev"
# stb_image_write, a single header, for kpx's JPEG writer.
[ -f /usr/include/stb/stb_image_write.h ] || need="$need libstb-dev"
command -v chromium >/dev/null 2>&1 || need="$need chromium"
command -v qemu-aarch64-static >/dev/null 2>&1 || need="$need qemu-user-static"
command -v update-binfmts >/dev/null 2>&1 || need="$need binfmt-support"
command -v npm >/dev/null 2>&1 || need="$need npm"
for extra in ${KPX_EXTRA_PACKAGES:-}; do dpkg -s "$extra" >/dev/null 2>&1 || need="$need $extra"; done
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
if [ -n "$need" ]; then
  echo "setup: installing$need" >&2
  case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
    *" i386 "*) ;;
    *) $sudo dpkg --add-architecture i386 ;;
  esac
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $need >/dev/null
fi
sudo="$sudo" "$(dirname "$0")/setup-arm64.sh"
