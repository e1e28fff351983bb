#!/usr/bin/env python3
"""stamp_file --raw on files in which no page can be stamped.

    tests/bench/stamp_file_raw_refusal_test.py STAMP_FILE

A file with no page and one whose pages are all written inline in /Kids must
end with a failure (exit status 1) that says the file was not stamped, and
be left byte for byte with nothing beside it. Prints 'N passed, N failed'.
"""

import os
import shutil
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(TOP, "tests", "fixtures", "pdf")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from failed_stamps import FailedStamps  # noqa: E402

REFUSED = "was not stamped on the raw road"


def main():
    folder = tempfile.mkdtemp(prefix="stamp-file-raw-")
    checks = FailedStamps(sys.argv[1], folder)
    for name in ("zero-pages.pdf", "inline-pages-only.pdf"):
        checks.expect(name, os.path.join(FIXTURES, name), ["--raw", None], REFUSED)
    shutil.rmtree(folder, ignore_errors=True)
    checks.finish()


if __name__ == "__main__":
    main()
