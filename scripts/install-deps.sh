#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those
# that are missing (make and the compiler included: it needs nothing but bash,
# apt and dpkg). Runs apt-get update only when something must be installed.
# Works as root (with or without sudo installed), and through sudo otherwise.
# With the argument "fuzz" it also installs what the fuzz targets are built
# with.
set -euo pipefail

packages=(
  # tool chain and build
  g++ make cmake pkg-config python3
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev locales
  # engine libraries
  zlib1g-dev libfontconfig-dev
  # FreeType: the glyph outline callbacks take its decomposition table's
  # layout, the font-program tests compare with what it reads, and the
  # platform layer opens installed faces and reads their tables with it
  libfreetype-dev
  # libpng and libtiff: the writer's PNG and TIFF importers read through them
  libpng-dev libtiff-dev
  # libjpeg: the DCT decoder tests compare with it, the benchmark races it
  libjpeg-dev
  # libjbig2dec: the JBIG2 tests' oracle and benchmark yardstick; jbig2dec
  # checks the JBIG2 fixtures as they are made
  libjbig2dec0-dev jbig2dec
  # libopenjp2: the JPEG 2000 tests' oracle and benchmark yardstick;
  # opj_compress and opj_decompress make and check the JPEG 2000 fixtures
  libopenjp2-7-dev libopenjp2-tools
  # fonts the installed-font tests find through fontconfig; the URW fonts
  # (Type 1 in PFA and PFB form, OpenType CFF) are never committed; IPAGothic
  # (a Japanese TrueType face) and WenQuanYi Micro Hei (a CJK collection)
  fonts-dejavu-core fonts-urw-base35 fonts-ipafont-gothic fonts-wqy-microhei
  # Qt 6 Widgets for the application's windows, QtTest for their tests (the
  # offscreen platform they run on comes with it); Qt's configuration looks
  # for the keyboard library's headers and says so when they are missing
  qt6-base-dev libxkbcommon-dev
  # pictures of image stamps: Magick++ decodes them (JPEG 2000 through
  # OpenJPEG; WMF through the coder in the "extra" package), libemf2svg turns
  # EMF into SVG and librsvg with cairo rasterises that SVG
  libmagick++-dev libmagickcore-6.q16-6-extra libemf2svg-dev librsvg2-dev
  # ImageMagick's convert makes the large and odd pictures some tests stamp
  imagemagick
  # real readers that check the PDF files we write
  qpdf mupdf-tools
  # loads every variant of the PostScript prolog table in a real interpreter;
  # its encoding and CMap files are sources of the generated tables
  ghostscript
  # the other sources the font-table test regenerates from: fontTools' glyph
  # lists and CFF tables, and Adobe's Core 14 AFM files, which matplotlib's
  # data package carries
  python3-fonttools python-matplotlib-data
)
if [ "${1:-}" = "fuzz" ]; then
  # clang with libFuzzer and the sanitizer runtimes
  packages+=(clang libclang-rt-14-dev)
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "install-deps: installing needs root: run this as root, or install sudo" >&2
    exit 1
  fi
}

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale, so that tests can show that no output depends on
# the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: could not generate de_DE.UTF-8"
fi
