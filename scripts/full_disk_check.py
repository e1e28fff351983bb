#!/usr/bin/env python3
"""Stamps a file on a nearly full file system and checks what is left.

    scripts/full_disk_check.py BUILD [--pages 300] [--levels 10]
                               [--kinds classic,xref-stream,raw] [--keep DIR]

BUILD is a build folder holding bench/stamp_file. For every kind of input
(a classic table, stamped by appending; a cross-reference stream, stamped
through a rebuilt copy beside it; a classic table stamped through the raw
update) the update is first measured on a roomy disk: the bytes the stamped
file grows by, or for the rebuilt copy its whole size. Then, at `levels`
free-space levels spread evenly from none to that size, the input is put on
a small tmpfs (mounted for the run: needs root) filled up to leave that
much room, and stamped in place. Whatever the driver says, the file must
then be byte for byte the input (and the driver must have failed), or
stamped and valid (the driver succeeded, qpdf --check passes); nothing else
may be left on the file system.

Prints a table of level, free bytes, exit status and outcome; exit status 0
when every case holds.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "bench"))
import stamp_bench  # noqa: E402

PAGE = 4096  # tmpfs counts its room in pages


def stamp(driver, kind, work, logo):
    argv = [driver, "--raw", work] if kind == "raw" else [driver, work, logo]
    return subprocess.run(argv, capture_output=True).returncode


def make_input(folder, kind, pages):
    classic = os.path.join(folder, "classic.pdf")
    if not os.path.exists(classic):
        stamp_bench.make_classic(classic, pages)
    if kind != "xref-stream":
        return classic
    stream = os.path.join(folder, "xrefstream.pdf")
    if not os.path.exists(stream):
        subprocess.run(["qpdf", "--object-streams=generate", classic, stream], check=True)
    return stream


def update_size(driver, kind, source, logo, folder):
    work = os.path.join(folder, "measured.pdf")
    shutil.copyfile(source, work)
    if stamp(driver, kind, work, logo) != 0:
        sys.exit("%s: the input does not stamp on a roomy disk" % kind)
    grown = os.path.getsize(work) - os.path.getsize(source)
    # The rebuilt copy is written whole beside the input before it replaces it.
    size = os.path.getsize(work) if kind == "xref-stream" else grown
    os.remove(work)
    return size


def free_bytes(mount):
    stats = os.statvfs(mount)
    return stats.f_bavail * stats.f_frsize


def fill_to(mount, room):
    """Writes a filler file that leaves `room` bytes free, rounded up to a
    page: the file system gives room by the page."""
    filler = os.path.join(mount, "filler")
    spare = free_bytes(mount) - (room + PAGE - 1) // PAGE * PAGE
    with open(filler, "wb") as f:
        chunk = b"\0" * (1 << 20)
        while spare > 0:
            f.write(chunk[:min(spare, len(chunk))])
            spare -= min(spare, len(chunk))
    return filler


def check_case(driver, kind, source, logo, update, room, mount):
    """One stamp with `room` bytes free: (free bytes, exit status, outcome, ok)."""
    input_bytes = open(source, "rb").read()
    size = (len(input_bytes) + update) * 2 + 64 * PAGE
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % (size // PAGE * PAGE + PAGE),
                    "tmpfs", mount], check=True)
    try:
        work = os.path.join(mount, "work.pdf")
        with open(work, "wb") as f:
            f.write(input_bytes)
        filler = fill_to(mount, room)
        free = free_bytes(mount)
        status = stamp(driver, kind, work, logo)
        left = sorted(set(os.listdir(mount)) - {"work.pdf", "filler"})
        now = open(work, "rb").read() if os.path.exists(work) else None
        if now == input_bytes:
            outcome, ok = "unchanged", status != 0
        elif now is None:
            outcome, ok = "removed", False
        else:
            os.remove(filler)  # room for qpdf's own temporary files, if any
            check = subprocess.run(["qpdf", "--check", work], capture_output=True, text=True)
            valid = check.returncode == 0
            outcome = "stamped, valid" if valid else "changed, qpdf --check exits %d" % (
                check.returncode)
            ok = valid and status == 0
        if left:
            outcome += "; left behind: " + ", ".join(left)
            ok = False
        if status == 0 and outcome.startswith("unchanged"):
            outcome += " (but reported stamped)"
        return free, status, outcome, ok
    finally:
        subprocess.run(["umount", mount], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--pages", type=int, default=300)
    parser.add_argument("--levels", type=int, default=10)
    parser.add_argument("--kinds", default="classic,xref-stream,raw")
    parser.add_argument("--keep")
    args = parser.parse_args()
    driver = os.path.join(args.build, "bench", "stamp_file")
    if not os.access(driver, os.X_OK):
        sys.exit("no %s: build the stamp_file target" % driver)
    for tool in ("qpdf", "convert", "mount"):
        if shutil.which(tool) is None:
            sys.exit("%s is needed" % tool)
    folder = args.keep or tempfile.mkdtemp(prefix="full-disk-")
    os.makedirs(folder, exist_ok=True)
    logo = stamp_bench.make_logo(folder)
    mount = os.path.join(folder, "small-disk")
    os.makedirs(mount, exist_ok=True)

    failures = 0
    print("%-12s %5s %10s %10s %4s  %s" % ("kind", "level", "room", "free", "exit", "outcome"))
    for kind in args.kinds.split(","):
        source = make_input(folder, kind, args.pages)
        update = update_size(driver, kind, source, logo, folder)
        for level in range(args.levels):
            room = update * level // max(1, args.levels - 1)
            free, status, outcome, ok = check_case(driver, kind, source, logo, update, room, mount)
            failures += not ok
            print("%-12s %5d %10d %10d %4d  %s%s" % (kind, level, room, free, status, outcome,
                                                    "" if ok else "  <-- FAULT"))
        print("%-12s update: %d bytes on a %d-byte input" % (kind, update, os.path.getsize(source)))
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
