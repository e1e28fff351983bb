#!/usr/bin/env python3
"""What stamping costs in instructions, counted by callgrind, for several builds raced in one run.

    bench/stamp_cost.py REFERENCE_BUILD NEW_BUILD [--other BUILD ...] [--pages 10000]
                        [--font-pages 200] [--fonts 200] [--jobs 2] [--keep FOLDER]

Each BUILD is a build folder holding bench/stamp_file (build a reference from
a worktree of its commit: the stamp_file target alone). Instructions do not
depend on the machine's load, so --jobs may run that many stampings at once
and the figures of two runs compare: one build repeats its counts to a few
instructions, and one source built in two folders agrees within 0.1 %.
With the defaults and three builds a run takes some three minutes.

Inputs made here, each checked with qpdf --check:

  classic-N     N pages (--pages) with a classic table, bench/stamp_bench.py's
                make_classic (the project's fixture generator)
  xrefstream-N  the same rewritten by qpdf with object streams, as
                stamp_bench.py and scripts/compare_stamps.py make it
  fonts-M       M pages (--font-pages) with a classic table, each page with a
                resources dictionary of its own naming the same --fonts font
                objects, its content using one of them

Roads, each a stamp_file command line of compare_stamps.py's:

  raw      stamp_file --raw WORK (text records through the handle-based raw
           update), on classic-N and fonts-M
  parsed   stamp_file WORK logo.jpg, the parsed update, on classic-N and fonts-M
  rebuilt  stamp_file WORK logo.jpg on xrefstream-N: the rewritten copy

Every stamping works on a fresh copy of its input, under valgrind
--tool=callgrind and scripts/fixed_clock_preload.cpp (the clock stands still,
the random bytes repeat), and counts the instructions (Ir) of the whole
process, its start included. The builds take turns on each stamping. Every
output is checked (qpdf --check, mutool draw of the first and last page, the
stamp text on the last page) so that a failed stamp is never shown as cheap.

The table gives the instructions per input, road and build, then the ratios
the limits on a change of the writer name, with whether each holds:

  raw / parsed on fonts-M, each build            at most 2.50
  new / reference on classic-N, raw road          at most 1.10
  new / reference on classic-N, parsed update     at most 1.20
  new / reference on xrefstream-N, rebuilt copy   at most 1.15
  new / reference on fonts-M, parsed update       at most 1.40

(the writer reads back every object it writes again: the limits give what
that may cost beside a reference from before it did.)

Exit status 0 when every stamping ran and passed its checks, whatever the
figures: this is a measurement, not a test.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "fixtures"))
sys.path.insert(0, os.path.join(TOP, "scripts"))
import compare_stamps  # noqa: E402
import pdfgen  # noqa: E402
import stamp_bench  # noqa: E402

RAW_OVER_PARSED_LIMIT = 2.50
# By input (its name without the count) and road; a pair not named has none.
NEW_OVER_REFERENCE_LIMITS = {("classic", "raw"): 1.10, ("classic", "parsed"): 1.20,
                             ("xrefstream", "rebuilt"): 1.15, ("fonts", "parsed"): 1.40}
BASE_FONTS = ("Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
              "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Courier",
              "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique")


def make_font_pages(path, pages, fonts):
    """pages pages, 100 to an inner node, each with its own content stream and
    a resources dictionary in its own text naming all fonts font objects (the
    same objects on every page); each page's text uses one of them."""
    first_font = 3
    font_entries = " ".join("/F%d %d 0 R" % (f + 1, first_font + f) for f in range(fonts))
    stamp_bench.make_pages(
        path, pages,
        ["<< /Type /Font /Subtype /Type1 /BaseFont /%s >>" % BASE_FONTS[f % len(BASE_FONTS)]
         for f in range(fonts)],
        page_entries=" /Resources << /Font << %s >> /ProcSet [/PDF /Text] >>" % font_entries,
        text_of=lambda p: "BT /F%d 24 Tf 72 700 Td (Body text of page %d) Tj ET"
                          % (p % fonts + 1, p + 1),
        title="Font benchmark input")


def make_inputs(folder, pages, font_pages, fonts):
    """The inputs as (name, pages, path, roads), each passed by qpdf --check."""
    classic = os.path.join(folder, "classic-%d.pdf" % pages)
    stamp_bench.make_classic(classic, pages)
    stream = os.path.join(folder, "xrefstream-%d.pdf" % pages)
    subprocess.run(["qpdf", "--object-streams=generate", classic, stream], check=True)
    font_file = os.path.join(folder, "fonts-%d.pdf" % font_pages)
    make_font_pages(font_file, font_pages, fonts)
    inputs = [("fonts-%d" % font_pages, font_pages, font_file, ("raw", "parsed")),
              ("classic-%d" % pages, pages, classic, ("raw", "parsed")),
              ("xrefstream-%d" % pages, pages, stream, ("rebuilt",))]
    for name, _, path, _ in inputs:
        check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
        if check.returncode != 0:
            sys.exit("input %s fails qpdf --check:\n%s" % (name, check.stdout[-2000:]))
    return inputs


def stamp_argv(build, road, work, logo):
    """compare_stamps.py's command line of the road: its raw and plain modes."""
    driver = os.path.join(build, "bench", "stamp_file")
    return [driver, "--raw", work] if road == "raw" else [driver, work, logo]


def total_instructions(out_file):
    """The Ir total of a callgrind output file: its summary line (or, from an
    older valgrind, its totals line)."""
    totals = None
    with open(out_file) as f:
        for line in f:
            if line.startswith("summary:"):
                return int(line.split()[1])
            if line.startswith("totals:"):
                totals = int(line.split()[1])
    if totals is None:
        raise ValueError("%s has no summary line" % out_file)
    return totals


def run_one(task, shim, logo, scratch):
    """Stamps a fresh copy of the task's input under callgrind; its
    instructions (None when it failed) and the problems found."""
    index, build, _, _, pages, source, road = task
    # Folders of one length and files of one name: every build sees the same
    # path lengths.
    work_folder = os.path.join(scratch, "run-%05d" % index)
    os.makedirs(work_folder)
    work = os.path.join(work_folder, "input.pdf")
    shutil.copyfile(source, work)
    out_file = os.path.join(work_folder, "callgrind.out")
    argv = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file,
            "--trace-children=no"] + stamp_argv(build, road, work, logo)
    run = subprocess.run(argv, env=compare_stamps.fixed_env(shim), capture_output=True)
    problems = []
    if run.returncode != 0:
        message = run.stderr.decode(errors="replace").strip().splitlines()
        own = [line for line in message if not line.startswith("==")]
        problems.append("exit status %d: %s" % (run.returncode, " | ".join(own)[:400]))
    instructions = None
    try:
        instructions = total_instructions(out_file)
    except (OSError, ValueError) as error:
        problems.append("no instruction count: %s" % error)
    if not problems:
        problems = stamp_bench.check_output(work, pages)
    shutil.rmtree(work_folder, ignore_errors=True)
    return (None if problems else instructions), problems


def label_of(build):
    """A short name for a build folder: its worktree's name for .../build."""
    path = os.path.abspath(build)
    if os.path.basename(path) == "build":
        path = os.path.dirname(path)
    return os.path.basename(path)


def ratio_text(numerator, denominator):
    if numerator is None or denominator is None:
        return "   -  "
    return "%6.3f" % (numerator / denominator)


def verdict(numerator, denominator, limit):
    if numerator is None or denominator is None:
        return "not measured"
    return "holds" if numerator / denominator <= limit else "EXCEEDED"


def print_table(builds, inputs, counts):
    width = max(12, max(len(label) for _, label in builds))
    print("\nInstructions (Ir, millions)")
    print("%-18s %-8s" % ("input", "road") + "".join(" %*s" % (width, label)
                                                      for _, label in builds))
    for name, _, _, roads in inputs:
        for road in roads:
            cells = []
            for _, label in builds:
                count = counts.get((label, name, road))
                cells.append(" %*s" % (width, "FAILED" if count is None else
                                       "%.2f" % (count / 1e6)))
            print("%-18s %-8s" % (name, road) + "".join(cells))

    reference, new = builds[0][1], builds[1][1]
    fonts_name = inputs[0][0]
    print("\nraw / parsed on %s (limit %.2f for the new build)" % (fonts_name,
                                                                  RAW_OVER_PARSED_LIMIT))
    for _, label in builds:
        raw = counts.get((label, fonts_name, "raw"))
        parsed = counts.get((label, fonts_name, "parsed"))
        print("  %-*s %s  %s" % (width, label, ratio_text(raw, parsed),
                                 verdict(raw, parsed, RAW_OVER_PARSED_LIMIT)))

    print("\nbuild / %s (reference) per road" % builds[0][1])
    for name, _, _, roads in inputs:
        for road in roads:
            limit = NEW_OVER_REFERENCE_LIMITS.get((name.rsplit("-", 1)[0], road))
            base = counts.get((reference, name, road))
            for _, label in builds[1:]:
                count = counts.get((label, name, road))
                change = "" if count is None or base is None else \
                    " (%+.1f %%)" % (100.0 * (count / base - 1.0))
                mark = "  limit %.2f: %s" % (limit, verdict(count, base, limit)) \
                    if label == new and limit is not None else ""
                print("  %-18s %-8s %-*s %s%-11s%s" % (name, road, width, label,
                                                      ratio_text(count, base), change, mark))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reference_build")
    parser.add_argument("new_build")
    parser.add_argument("--other", action="append", default=[],
                        help="another build to measure beside them (repeatable)")
    parser.add_argument("--pages", type=int, default=10000)
    parser.add_argument("--font-pages", type=int, default=200)
    parser.add_argument("--fonts", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=2,
                        help="stampings run at once (the counts do not depend on it)")
    parser.add_argument("--keep", help="make the inputs here and keep them")
    args = parser.parse_args()

    paths = [args.reference_build, args.new_build] + args.other
    for build in paths:
        driver = os.path.join(build, "bench", "stamp_file")
        if not os.access(driver, os.X_OK):
            sys.exit("no %s: build the stamp_file target" % driver)
    for tool in ("valgrind", "qpdf", "mutool", "convert", "g++"):
        if shutil.which(tool) is None:
            sys.exit("%s is needed" % tool)
    builds = [(os.path.abspath(build), label_of(build)) for build in paths]
    if len({label for _, label in builds}) != len(builds):
        builds = [(build, "%d:%s" % (i, label)) for i, (build, label) in enumerate(builds)]

    started = time.monotonic()
    folder = args.keep or tempfile.mkdtemp(prefix="stamp-cost-")
    os.makedirs(folder, exist_ok=True)
    shim = compare_stamps.build_shim(folder)
    logo = stamp_bench.make_logo(folder)
    inputs = make_inputs(folder, args.pages, args.font_pages, args.fonts)
    scratch = tempfile.mkdtemp(prefix="callgrind-", dir=folder)

    # The builds take turns on each stamping.
    tasks = []
    for name, pages, path, roads in inputs:
        for road in roads:
            for build, label in builds:
                tasks.append((len(tasks), build, label, name, pages, path, road))
    counts = {}
    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(run_one, task, shim, logo, scratch): task for task in tasks}
        for future in concurrent.futures.as_completed(futures):
            _, _, label, name, _, _, road = futures[future]
            instructions, problems = future.result()
            counts[(label, name, road)] = instructions
            if problems:
                failed = True
                for problem in problems:
                    print("FAILED %s %s %s: %s" % (label, name, road, problem))
            else:
                print("%-22s %-18s %-8s %14d Ir" % (label, name, road, instructions), flush=True)

    for i, (build, label) in enumerate(builds):
        role = "reference" if i == 0 else "new" if i == 1 else "other"
        print("%-9s %s: %s" % (role, label, build))
    print_table(builds, inputs, counts)
    print("\n%d stampings under callgrind, %d at once: %.0f s"
          % (len(tasks), max(1, args.jobs), time.monotonic() - started))
    shutil.rmtree(scratch if args.keep else folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
