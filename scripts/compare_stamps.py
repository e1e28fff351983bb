#!/usr/bin/env python3
"""Stamps the same inputs with two builds and compares what they write.

    scripts/compare_stamps.py OLD_BUILD NEW_BUILD [--pages 20,300,2000] [--keep DIR]

OLD_BUILD and NEW_BUILD are build folders holding bench/stamp_file (build
the old one from a worktree of the commit to compare with). Each input is
copied to the same path for both runs and stamped twice per build: the
benchmark's stamps (page numbers and a logo), with --variety every other
kind of stamp, and with --raw text records through the handle-based raw
update. Each build also writes one new document of every kind of stamp and
a text block. Both programs run under scripts/fixed_clock_preload.cpp,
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


MODES = ("plain", "variety", "raw")


def fixed_env(shim):
    return dict(os.environ, LD_PRELOAD=shim, TZ="UTC")


def stamp(driver, shim, work, logo, mode):
    """Stamps work in place; the exit status and messages of the first
    password that opens it (or of the last tried)."""
    env = fixed_env(shim)
    if mode == "raw":
        run = subprocess.run([driver, "--raw", work], env=env, capture_output=True, timeout=600)
        return run.returncode, run.stderr.decode(errors="replace")
    backup = work + ".orig"
    shutil.copyfile(work, backup)
    for password in PASSWORDS:
        shutil.copyfile(backup, work)
        argv = [driver] + (["--variety"] if mode == "variety" else []) + [work, logo]
        if password is not None:
            argv.append(password)
        run = subprocess.run(argv, env=env, capture_output=True, timeout=600)
        message = run.stderr.decode(errors="replace")
        if "does not open (-2)" not in message:
            break
    os.remove(backup)
    return run.returncode, message


def run_once(build, shim, source, work_folder, logo, mode):
    """Stamps a copy of source at a fixed path; the written bytes, the
    status, the messages and the names left in the folder."""
    shutil.rmtree(work_folder, ignore_errors=True)
    os.makedirs(work_folder)
    work = os.path.join(work_folder, os.path.basename(source))
    shutil.copyfile(source, work)
    status, message = stamp(os.path.join(build, "bench", "stamp_file"), shim, work, logo, mode)
    with open(work, "rb") as f:
        written = f.read()
    return written, status, message, sorted(os.listdir(work_folder))


def write_new(build, shim, work_folder, logo, text):
    """Writes the new document at a fixed path; as run_once."""
    shutil.rmtree(work_folder, ignore_errors=True)
    os.makedirs(work_folder)
    output = os.path.join(work_folder, "new.pdf")
    run = subprocess.run([os.path.join(build, "bench", "stamp_file"), "--new", output, logo, text],
                         env=fixed_env(shim), capture_output=True, timeout=600)
    written = b""
    if os.path.exists(output):
        with open(output, "rb") as f:
            written = f.read()
    return written, run.returncode, run.stderr.decode(errors="replace"), \
        sorted(os.listdir(work_folder))


def make_text(path):
    lines = []
    for number in range(1, 241):
        lines.append("Line %d\tof a text block, %s" % (number, "long enough to wrap " * (number % 5)))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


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
    text = os.path.join(folder, "block.txt")
    make_text(text)
    inputs = make_inputs(folder, [int(p) for p in args.pages.split(",") if p])
    work_folder = os.path.join(folder, "work")

    cases = [(None, "new")] + [(source, mode) for source in inputs for mode in MODES]
    same = differing = unrepeatable = 0
    for source, mode in cases:
        if source is None:
            label = "new document"
            old, again, new = (write_new(build, shim, work_folder, logo, text)
                               for build in (args.old_build, args.old_build, args.new_build))
        else:
            label = "%s%s" % (os.path.relpath(source, TOP) if source.startswith(TOP)
                              else os.path.basename(source),
                              "" if mode == "plain" else " --" + mode)
            old, again, new = (run_once(build, shim, source, work_folder, logo, mode)
                               for build in (args.old_build, args.old_build, args.new_build))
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
            stem = os.path.join(folder, "differs",
                                os.path.basename(source) if source else "new.pdf")
            os.makedirs(os.path.dirname(stem), exist_ok=True)
            suffix = "" if mode in ("plain", "new") else "-" + mode
            for tag, result in (("old", old), ("new", new)):
                with open("%s%s.%s.pdf" % (stem, suffix, tag), "wb") as f:
                    f.write(result[0])
    print("%d identical, %d differing, %d not repeatable (of %d stampings)"
          % (same, differing, unrepeatable, len(cases)))
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if differing == 0 and unrepeatable == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
