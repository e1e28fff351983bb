#!/usr/bin/env python3
"""Stamps the same inputs with two builds and compares what they write.

    scripts/compare_stamps.py OLD_BUILD NEW_BUILD [--pages 20,300,2000] [--keep DIR]

OLD_BUILD and NEW_BUILD are build folders holding bench/stamp_file (build
the old one from a worktree of the commit to compare with). Each input is
copied to the same path for both runs and stamped twice per build: the
benchmark's stamps (page numbers and a logo) and, with --variety, every
other kind of stamp. Both programs run under scripts/fixed_clock_preload.cpp,
so the clock stands still and the random bytes repeat; the old build also
runs each input twice, which shows that what is compared is repeatable.

Inputs: every PDF under tests/fixtures, and generated files of the given
page counts with a classic table and with a cross-reference stream, plain
and encrypted (RC4 128 and AES 128, user "user", owner "owner"). Encrypted
inputs are opened with no password first, then "user", then "owner".

Exit status 0 when every output, exit status and message is the same.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "bench"))
import stamp_bench  # noqa: E402

PASSWORDS = [None, "user", "owner"]


def build_shim(folder):
    shim = os.path.join(folder, "fixed_clock.so")
    subprocess.run(["g++", "-shared", "-fPIC", "-O2", "-o", shim,
                    os.path.join(HERE, "fixed_clock_preload.cpp")], check=True)
    return shim


def make_inputs(folder, page_counts):
    inputs = sorted(glob.glob(os.path.join(TOP, "tests", "fixtures", "**", "*.pdf"),
                              recursive=True))
    made = os.path.join(folder, "inputs")
    os.makedirs(made)
    for pages in page_counts:
        classic = os.path.join(made, "classic-%d.pdf" % pages)
        stamp_bench.make_classic(classic, pages)
        stream = os.path.join(made, "xrefstream-%d.pdf" % pages)
        subprocess.run(["qpdf", "--object-streams=generate", classic, stream], check=True)
        inputs += [classic, stream]
        for source, kind in ((classic, "classic"), (stream, "xrefstream")):
            for cipher, flags in (("rc4", ["--use-aes=n"]), ("aes", ["--use-aes=y"])):
                target = os.path.join(made, "%s-%d-%s.pdf" % (kind, pages, cipher))
                subprocess.run(["qpdf", "--static-id", "--allow-weak-crypto", "--encrypt", "user", "owner", "128"] +
                               flags + ["--", source, target], check=True)
                inputs.append(target)
    return inputs


def stamp(driver, shim, work, logo, variety):
    """Stamps work in place; the exit status and messages of the first
    password that opens it (or of the last tried)."""
    env = dict(os.environ, LD_PRELOAD=shim, TZ="UTC")
    backup = work + ".orig"
    shutil.copyfile(work, backup)
    for password in PASSWORDS:
        shutil.copyfile(backup, work)
        argv = [driver] + (["--variety"] if variety else []) + [work, logo]
        if password is not None:
            argv.append(password)
        run = subprocess.run(argv, env=env, capture_output=True, timeout=600)
        message = run.stderr.decode(errors="replace")
        if "does not open (-2)" not in message:
            break
    os.remove(backup)
    return run.returncode, message


def run_once(build, shim, source, work_folder, logo, variety):
    """Stamps a copy of source at a fixed path; the written bytes, the
    status, the messages and the names left in the folder."""
    shutil.rmtree(work_folder, ignore_errors=True)
    os.makedirs(work_folder)
    work = os.path.join(work_folder, os.path.basename(source))
    shutil.copyfile(source, work)
    status, message = stamp(os.path.join(build, "bench", "stamp_file"), shim, work, logo, variety)
    with open(work, "rb") as f:
        written = f.read()
    return written, status, message, sorted(os.listdir(work_folder))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old_build")
    parser.add_argument("new_build")
    parser.add_argument("--pages", default="20,300,2000")
    parser.add_argument("--keep", help="keep the inputs and differing outputs here")
    args = parser.parse_args()

    folder = args.keep or tempfile.mkdtemp(prefix="compare-stamps-")
    os.makedirs(folder, exist_ok=True)
    shim = build_shim(folder)
    logo = os.path.join(folder, "logo.jpg")
    subprocess.run(["convert", "-size", "100x50", "gradient:navy-gold", "-quality", "85", logo],
                   check=True)
    inputs = make_inputs(folder, [int(p) for p in args.pages.split(",") if p])
    work_folder = os.path.join(folder, "work")

    same = differing = unrepeatable = 0
    for source in inputs:
        for variety in (False, True):
            label = "%s%s" % (os.path.relpath(source, TOP) if source.startswith(TOP)
                              else os.path.basename(source), " --variety" if variety else "")
            old = run_once(args.old_build, shim, source, work_folder, logo, variety)
            again = run_once(args.old_build, shim, source, work_folder, logo, variety)
            new = run_once(args.new_build, shim, source, work_folder, logo, variety)
            if old != again:
                unrepeatable += 1
                print("NOT REPEATABLE  %s" % label)
                continue
            if old == new:
                same += 1
                continue
            differing += 1
            what = [name for name, a, b in zip(("bytes", "status", "message", "names"), old, new)
                    if a != b]
            print("DIFFERS  %s: %s (old status %d, new status %d)"
                  % (label, ", ".join(what), old[1], new[1]))
            if args.keep:
                stem = os.path.join(folder, "differs", os.path.basename(source))
                os.makedirs(os.path.dirname(stem), exist_ok=True)
                suffix = "-variety" if variety else ""
                for tag, result in (("old", old), ("new", new)):
                    with open("%s%s.%s.pdf" % (stem, suffix, tag), "wb") as f:
                        f.write(result[0])
    print("%d identical, %d differing, %d not repeatable (of %d stampings)"
          % (same, differing, unrepeatable, 2 * len(inputs)))
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if differing == 0 and unrepeatable == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
