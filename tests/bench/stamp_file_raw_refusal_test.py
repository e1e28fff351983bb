#!/usr/bin/env python3
"""stamp_file --raw on files in which no page can be stamped.

    tests/bench/stamp_file_raw_refusal_test.py STAMP_FILE

A file with no page and one whose pages are all written inline in /Kids must
end with a failure (exit status 1) that says the file was not stamped, and
be left byte for byte with nothing beside it. Prints 'N passed, N failed'.
"""

import os
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(TOP, "tests", "fixtures", "pdf")
REFUSED = "was not stamped on the raw road"


def main():
    driver = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="stamp-file-raw-")
    passed = failed = 0
    for name in ("zero-pages.pdf", "inline-pages-only.pdf"):
        source = os.path.join(FIXTURES, name)
        work = os.path.join(folder, "work.pdf")
        shutil.copyfile(source, work)
        run = subprocess.run([driver, "--raw", work], capture_output=True, text=True)
        with open(source, "rb") as a, open(work, "rb") as b:
            unchanged = a.read() == b.read()
        alone = os.listdir(folder) == ["work.pdf"]
        ok = run.returncode == 1 and REFUSED in run.stderr and unchanged and alone
        print("%s: %s: exit %d, file %s%s %s" % (
            "PASS" if ok else "FAIL", name, run.returncode,
            "unchanged" if unchanged else "changed", "" if alone else ", files left beside it",
            run.stderr.strip()))
        passed += ok
        failed += not ok
        for entry in os.listdir(folder):
            os.remove(os.path.join(folder, entry))
    shutil.rmtree(folder, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
