"""What the driver tests share: stamp_file run on a copy of an input that it
must fail to stamp, the copy then as it was, with nothing left beside it."""

import os
import shutil
import subprocess
import sys


class FailedStamps:
    """Runs each case in a work folder of its own, prints a line per case and
    at the end 'N passed, N failed'."""

    def __init__(self, driver, folder):
        self.driver = driver
        self.folder = folder
        self.passed = self.failed = 0

    def expect(self, label, source, args, message=None, **run_args):
        """Copies source to the work file and runs the driver with args, in
        which None stands for the work file. The case passes when the driver
        exits 1 (saying message, when one is given) and the work file is
        byte for byte the input, alone in its folder."""
        work = os.path.join(self.folder, "work.pdf")
        shutil.copyfile(source, work)
        argv = [self.driver] + [work if arg is None else arg for arg in args]
        run = subprocess.run(argv, capture_output=True, text=True, **run_args)
        with open(source, "rb") as a, open(work, "rb") as b:
            unchanged = a.read() == b.read()
        alone = os.listdir(self.folder) == ["work.pdf"]
        said = message is None or message in run.stderr
        ok = run.returncode == 1 and said and unchanged and alone
        print("%s: %s: exit %d, file %s%s %s" % (
            "PASS" if ok else "FAIL", label, run.returncode,
            "unchanged" if unchanged else "changed", "" if alone else ", files left beside it",
            run.stderr.strip()))
        self.passed += ok
        self.failed += not ok
        for entry in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, entry))

    def finish(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        sys.exit(1 if self.failed else 0)
