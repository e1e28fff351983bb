#!/usr/bin/env python3
"""stamp_file under a file-size limit below its update's size.

    tests/bench/stamp_file_limit_test.py STAMP_FILE

On each road (a classic table in place, the raw update, a cross-reference
stream through a rebuilt copy) the driver must end by itself with a failure
(exit status 1), not by the limit's signal, and leave the input byte for byte
with nothing beside it. Prints 'N passed, N failed'.
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "bench"))
import stamp_bench  # noqa: E402

LOGO = os.path.join(TOP, "tests", "fixtures", "images", "jfif-aspect.jpg")


def limited(size):
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def main():
    driver = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="stamp-file-limit-")
    classic = os.path.join(folder, "classic.pdf")
    stamp_bench.make_classic(classic, 300)
    stream = os.path.join(folder, "xrefstream.pdf")
    subprocess.run(["qpdf", "--object-streams=generate", classic, stream], check=True)
    work_folder = os.path.join(folder, "work")
    os.makedirs(work_folder)
    passed = failed = 0
    for road, source, extra in (("classic", classic, [LOGO]), ("raw", classic, None),
                                ("rebuild", stream, [LOGO])):
        work = os.path.join(work_folder, "work.pdf")
        shutil.copyfile(source, work)
        argv = [driver, work] + extra if extra else [driver, "--raw", work]
        # 4 KiB past the input: the update (or the copy) meets the limit.
        run = subprocess.run(argv, capture_output=True,
                             preexec_fn=limited(os.path.getsize(source) + 4096))
        with open(source, "rb") as a, open(work, "rb") as b:
            unchanged = a.read() == b.read()
        alone = os.listdir(work_folder) == ["work.pdf"]
        ok = run.returncode == 1 and unchanged and alone
        print("%s: %s: exit %d, file %s%s" % (
            "PASS" if ok else "FAIL", road, run.returncode,
            "unchanged" if unchanged else "changed", "" if alone else ", files left beside it"))
        passed += ok
        failed += not ok
        for entry in os.listdir(work_folder):
            os.remove(os.path.join(work_folder, entry))
    shutil.rmtree(folder, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
