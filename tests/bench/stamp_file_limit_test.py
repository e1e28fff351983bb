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
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stamp_bench  # noqa: E402
from failed_stamps import FailedStamps  # noqa: E402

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
    checks = FailedStamps(driver, work_folder)
    for road, source, args in (("classic", classic, [None, LOGO]),
                               ("raw", classic, ["--raw", None]),
                               ("rebuild", stream, [None, LOGO])):
        # 4 KiB past the input: the update (or the copy) meets the limit.
        checks.expect(road, source, args, preexec_fn=limited(os.path.getsize(source) + 4096))
    shutil.rmtree(folder, ignore_errors=True)
    checks.finish()


if __name__ == "__main__":
    main()
