#!/usr/bin/env python3
"""Stamping whole files, raced against mutool in the same run.

    bench/stamp_bench.py [--build build] [--runs 3] [--keep FOLDER]

Inputs made here: 2,000 and 10,000 pages with a classic table (the project's
fixture generator), and the same rewritten by qpdf with a cross-reference
stream and object streams (our rebuild road). Every page gets "Page N of M"
at the bottom centre in Helvetica 12 and a 100 x 50 JPEG logo at the top
right. Contenders, each a process of its own on an untimed fresh copy:

  ours          build/bench/stamp_file WORK logo.jpg (in place)
  mutool-clean  mutool clean IN OUT (a full save that stamps nothing)
  mutool-full   mutool run: the same stamps, full save
  mutool-incr   mutool run: the same stamps, incremental save in place

Each child is started by build/bench/measure_child, which reports its wall
time, processor time and peak resident memory. Runs go round the contenders,
so that load on the machine touches them alike. The median of the runs is
shown; ratios are mutool's figure divided by ours (above 1: we are faster or
smaller). Outputs are checked after the
timing: qpdf --check, mutool draw of the first and last page, and the stamp
text on the last page.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))
import pdfgen  # noqa: E402

MUTOOL_SCRIPT = r"""
var input = scriptArgs[0], output = scriptArgs[1], mode = scriptArgs[2], logoPath = scriptArgs[3];
var doc = new PDFDocument(input);
var logo = doc.addImage(new Image(logoPath));
var font = doc.addSimpleFont(new Font("Helvetica"), "Latin");
var count = doc.countPages();
function inherited(node, key) {
  for (var i = 0; i < 64 && node; ++i) {
    var value = node.get(key);
    if (value) return value;
    node = node.get("Parent");
  }
  return null;
}
for (var i = 0; i < count; ++i) {
  var page = doc.findPage(i);
  var box = inherited(page, "MediaBox");
  var x0 = box.get(0).valueOf(), y0 = box.get(1).valueOf();
  var w = box.get(2).valueOf() - x0, h = box.get(3).valueOf() - y0;
  var resources = inherited(page, "Resources");
  resources = resources ? resources : doc.newDictionary();
  var xobjects = resources.get("XObject");
  if (!xobjects) { xobjects = doc.newDictionary(); resources.put("XObject", xobjects); }
  xobjects.put("TvLogo", logo);
  var fonts = resources.get("Font");
  if (!fonts) { fonts = doc.newDictionary(); resources.put("Font", fonts); }
  fonts.put("TvHelv", font);
  page.put("Resources", resources);
  var text = "Page " + (i + 1) + " of " + count;
  var content = "q 100 0 0 50 " + (x0 + w - 101) + " " + (y0 + h - 51) + " cm /TvLogo Do Q " +
      "BT /TvHelv 12 Tf " + (x0 + w / 2 - 3 * text.length) + " " + (y0 + 3) + " Td (" + text +
      ") Tj ET";
  var stream = doc.addStream(content, {});
  var contents = page.get("Contents");
  var array = doc.newArray();
  if (contents && contents.isArray()) {
    for (var k = 0; k < contents.length; ++k) array.push(contents.get(k));
  } else if (contents) {
    array.push(contents);
  }
  array.push(stream);
  page.put("Contents", array);
}
doc.save(output, mode == "incremental" ? "incremental" : "");
"""


def make_logo(folder):
    """The benchmark's image stamp: a 400 x 200 JPEG in folder."""
    logo = os.path.join(folder, "logo.jpg")
    subprocess.run(["convert", "-size", "400x200", "gradient:navy-orange", "-quality", "85",
                    logo], check=True)
    return logo


def make_pages(path, pages, shared, root_entries="", page_entries="",
               text_of=lambda p: "BT /F1 24 Tf 72 700 Td (Body text of page %d) Tj ET" % (p + 1),
               title="Benchmark input"):
    """pages pages, 100 to an inner node, each with its own content stream
    (text_of(p)); the objects shared (their texts, numbered from 3) before
    the nodes; root_entries and page_entries written into the root's and
    each page's dictionary."""
    b = pdfgen.PdfBuilder("1.4")
    nodes = (pages + 99) // 100
    first_node = 3 + len(shared)
    first_page = first_node + nodes
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>")
    kids = " ".join("%d 0 R" % (first_node + i) for i in range(nodes))
    b.add_object(2, "<< /Type /Pages /Count %d /Kids [%s] /MediaBox [0 0 612 792]%s >>"
                 % (pages, kids, root_entries))
    for i, text in enumerate(shared):
        b.add_object(3 + i, text)
    for n in range(nodes):
        members = range(n * 100, min(pages, (n + 1) * 100))
        kids = " ".join("%d 0 R" % (first_page + 2 * p) for p in members)
        b.add_object(first_node + n, "<< /Type /Pages /Parent 2 0 R /Count %d /Kids [%s] >>"
                     % (len(members), kids))
    for p in range(pages):
        number = first_page + 2 * p
        b.add_object(number, "<< /Type /Page /Parent %d 0 R /Contents %d 0 R%s >>"
                     % (first_node + p // 100, number + 1, page_entries))
        b.add_stream(number + 1, "", text_of(p).encode(), compress=True)
    b.add_object(first_page + 2 * pages, "<< /Title (%s) /Producer (pdfgen) >>" % title)
    b.write_xref_table(root="1 0 R", info="%d 0 R" % (first_page + 2 * pages))
    b.write_startxref()
    with open(path, "wb") as f:
        f.write(b.data())


def make_classic(path, pages):
    """pages pages, 100 to an inner node, each with its own content stream;
    one shared resource dictionary with Helvetica on the root."""
    make_pages(path, pages,
               ["<< /Font << /F1 4 0 R >> /ProcSet [/PDF /Text] >>",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"],
               root_entries=" /Resources 3 0 R")


def run_measured(measure, argv, folder):
    """Wall seconds, processor seconds and peak RSS (KiB) of one child, its
    exit status and its error output. measure_child starts the child and
    reads its figures at its exit, so that neither this interpreter's start
    of a process nor its memory is counted."""
    errors = os.path.join(folder, "stderr.txt")
    with open(errors, "wb") as err:
        child = subprocess.run([measure] + argv, stdout=subprocess.PIPE, stderr=err)
    with open(errors, "rb") as f:
        message = f.read().decode(errors="replace")
    fields = child.stdout.split()
    if child.returncode != 0 or len(fields) != 4:
        return 0.0, 0.0, 0, 1, message or "measure_child failed"
    wall, cpu, peak, ok = fields
    return float(wall), float(cpu), int(peak), 0 if ok == b"1" else 1, message


def describe_output(kind, pages, src, work, logo):
    """Lines on what our run wrote, and the problems its checks found."""
    if kind == "classic":
        growth = os.path.getsize(work) - os.path.getsize(src)
        per_page = (growth - os.path.getsize(logo)) / pages
        lines = ["%-12s %6d %-13s growth %d bytes: logo %d + %.0f bytes per page"
                 % (kind, pages, "ours", growth, os.path.getsize(logo), per_page)]
    else:
        lines = ["%-12s %6d %-13s rebuilt: %d bytes (input %d)"
                 % (kind, pages, "ours", os.path.getsize(work), os.path.getsize(src))]
    return lines, check_output(work, pages)


def check_output(path, pages):
    problems = []
    qpdf = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    if qpdf.returncode != 0:
        problems.append("qpdf --check exits %d" % qpdf.returncode)
    for page in ("1", str(pages)):
        draw = subprocess.run(["mutool", "draw", "-q", "-o", "/dev/null", "-F", "txt", path, page],
                              capture_output=True, text=True)
        if draw.returncode != 0 or "error" in draw.stderr:
            problems.append("mutool draw page %s: %s" % (page, draw.stderr.strip()[:200]))
    text = subprocess.run(["mutool", "draw", "-q", "-o", "-", "-F", "txt", path, str(pages)],
                          capture_output=True, text=True).stdout
    if "Page %d of %d" % (pages, pages) not in text:
        problems.append("no stamp text on the last page")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--pages", default="2000,10000")
    parser.add_argument("--keep")
    args = parser.parse_args()
    driver = os.path.join(args.build, "bench", "stamp_file")
    measure = os.path.join(args.build, "bench", "measure_child")
    for program in (driver, measure):
        if not os.access(program, os.X_OK):
            sys.exit("no %s: build the stamp_file and measure_child targets" % program)
    for tool in ("qpdf", "mutool", "convert"):
        if shutil.which(tool) is None:
            sys.exit("%s is needed" % tool)
    folder = args.keep or tempfile.mkdtemp(prefix="stamp-bench-")
    os.makedirs(folder, exist_ok=True)
    logo = make_logo(folder)
    script = os.path.join(folder, "stamp.js")
    with open(script, "w") as f:
        f.write(MUTOOL_SCRIPT)

    inputs = []
    for pages in (int(p) for p in args.pages.split(",")):
        classic = os.path.join(folder, "classic-%d.pdf" % pages)
        make_classic(classic, pages)
        stream = os.path.join(folder, "xrefstream-%d.pdf" % pages)
        subprocess.run(["qpdf", "--object-streams=generate", classic, stream], check=True)
        inputs += [("classic", pages, classic), ("xref-stream", pages, stream)]

    work = os.path.join(folder, "work.pdf")
    out = os.path.join(folder, "out.pdf")
    contenders = {
        "ours": lambda src: [driver, work, logo],
        "mutool-clean": lambda src: ["mutool", "clean", work, out],
        "mutool-full": lambda src: ["mutool", "run", script, work, out, "full", logo],
        "mutool-incr": lambda src: ["mutool", "run", script, work, work, "incremental", logo],
    }
    print("%-12s %6s %-13s %9s %9s %9s" % ("input", "pages", "contender", "wall s", "cpu s",
                                            "peak MiB"))
    failed = False
    for kind, pages, src in inputs:
        walls = {name: [] for name in contenders}
        cpus = {name: [] for name in contenders}
        peaks = {name: [] for name in contenders}
        notes = []
        # Round-robin: every run times each contender once, so that a change
        # of load on the machine touches them all alike.
        for run in range(args.runs):
            for name, argv_of in contenders.items():
                for stale in (work, out):
                    if os.path.exists(stale):
                        os.remove(stale)
                shutil.copyfile(src, work)
                wall, cpu, peak, code, err = run_measured(measure, argv_of(src), folder)
                if code != 0:
                    print("  %s failed on %s: %s" % (name, src, err.strip()[:300]))
                    failed = True
                walls[name].append(wall)
                cpus[name].append(cpu)
                peaks[name].append(peak)
                if name == "ours" and run == args.runs - 1:
                    notes, problems = describe_output(kind, pages, src, work, logo)
                    for problem in problems:
                        notes.append("  output check: " + problem)
                        failed = True
        figures = {}
        for name in contenders:
            figures[name] = (statistics.median(walls[name]), statistics.median(cpus[name]),
                             statistics.median(peaks[name]) / 1024.0)
            print("%-12s %6d %-13s %9.3f %9.3f %9.1f" % (kind, pages, name, *figures[name]))
        for line in notes:
            print(line)
        ours_wall, ours_cpu, ours_rss = figures["ours"]
        clean_wall, clean_cpu, clean_rss = figures["mutool-clean"]
        if kind == "classic":
            # Our stamping save against mutool's fastest save doing the same
            # stamping; mutool clean, a save that stamps nothing, beside it.
            best = min(("mutool-full", "mutool-incr"), key=lambda k: figures[k][0])
            least = min(figures[k][2] for k in ("mutool-full", "mutool-incr"))
            print("%-12s %6d ratio: time %s / ours %.2f (target >= 3), mutool-clean / ours %.2f; "
                  "cpu %.2f and %.2f; memory stamping saves / ours %.2f (target >= 1), "
                  "mutool-clean / ours %.2f"
                  % (kind, pages, best, figures[best][0] / ours_wall, clean_wall / ours_wall,
                     figures[best][1] / ours_cpu, clean_cpu / ours_cpu, least / ours_rss,
                     clean_rss / ours_rss))
        else:
            full_wall, full_cpu, full_rss = figures["mutool-full"]
            print("%-12s %6d ratio: time mutool-full / ours %.2f (target >= 1), mutool-clean / "
                  "ours %.2f; cpu %.2f and %.2f; memory mutool-full / ours %.2f"
                  % (kind, pages, full_wall / ours_wall, clean_wall / ours_wall,
                     full_cpu / ours_cpu, clean_cpu / ours_cpu, full_rss / ours_rss))
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
