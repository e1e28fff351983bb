#!/usr/bin/env python3
"""Races another program against a stamp of the work file and counts what it left.

    scripts/race_check.py BUILD [--tries 30] [--pages 6000]
                          [--races truncate,cp,append,kill,rewrite-first,rewrite-last,
                                   rewrite,open-rewrite]
                          [--roads classic,raw,rebuild] [--keep DIR]

BUILD is a build folder holding bench/stamp_file. Each try copies a
generated input to a work file and stamps it (a classic table in place; the
same through the raw update, --raw; a cross-reference stream through a
rebuilt copy beside it). Once the update has reached a point drawn at random
among its bytes (on the rebuild road: once the copy has; for cp, among the
first half of them), another program changes the work file:

  truncate  cuts it to half the input's size (truncate(2));
  cp        copies another PDF over it with cp;
  append    appends 10 bytes to it, as a logger would;
  kill      no other program: the stamp is killed (SIGKILL) instead;
  rewrite-first  right after the update's first bytes were appended, keeps
            the first 64 KiB and writes other bytes (the other PDF's) over
            the rest, in place at the size the file has then, and sets its
            modification time back to what it was: size and times show
            nothing, the bytes alone do;
  rewrite-last   the same kind of change once the update's last bytes were
            appended (the file has the size of a quiet run's result): spaces
            over every byte after the input's, its time set back. A stamp
            that reports success counts as damaged ("stamped the changed
            file"): its stamp is gone. The stamp may have made its last
            check already when it is paused, and then rightly reports
            success: such tries are rare, but they count too.
            Both pause the stamp (SIGSTOP) while they write and let it go on
            after, so that the change falls between two of its steps, as a
            faster program's would, and none of its writes meets the change
            half-made;
  rewrite   writes as many other bytes over it in place (rebuild road only,
            and not by default: its point is a change that size and times
            do not show, which needs a file system that keeps whole seconds,
            such as ext2 with 128-byte inodes, for the --keep folder).

open-rewrite, not by default either, writes the same bytes over the work
file as rewrite does, on every road, but at another point: right after the
stamp opened the file, before the copy starts or the first byte is
appended. It starts once the stamp process holds its lock on the file and
has begun to read it (a descriptor of the file in /proc/PID/fdinfo has left
the start: the reader starts at the end), which comes after the job took
its digest of the file. A try whose copy had begun or whose file had grown
by then is counted as missed. The stamp must fail and leave the other
program's bytes as they are; a stamp that reports success counts as
damaged ("stamped the changed file"), whatever the file holds.

A file system that keeps whole seconds can be made as root, for instance:

    truncate -s 1G /tmp/whole-seconds.img
    mkfs.ext2 -q -I 128 /tmp/whole-seconds.img
    mkdir -p /mnt/x && mount -o loop /tmp/whole-seconds.img /mnt/x
    scripts/race_check.py build --races rewrite,open-rewrite --keep /mnt/x/race

(--keep puts the inputs and the work file in that folder and keeps them.)

The stamps run under scripts/fixed_clock_preload.cpp, so that every run
writes the same bytes as a quiet one. What the other program made of the
file must stay exactly as it made it: the cut input, cp's file, the
rewritten bytes. Nothing of the job's may follow it: "the change, then the
job's bytes" counts as damaged, and so does a file cut shorter, padded
with zeros, replaced or overwritten. Only where the other program appended
do bytes of the job's rightly stay: those it wrote before the 10 bytes,
which no take-back may cut, ahead of them and as a quiet run writes them,
with nothing after the 10 bytes (the line gives how many stayed). A
killed stamp must leave the input whole, and qpdf must read it. A try whose
stamp had ended before the change is counted as missed and not judged.
append and kill, like rewrite-first and rewrite-last, race the appending
roads only.

Prints a line per road and race: tries, missed, stamps that failed and that
reported success, and what the files held. Exit status 0 when no file was
damaged. Not part of the test suite: it takes minutes and its counts vary
from run to run.
"""

import argparse
import collections
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "bench"))
import stamp_bench  # noqa: E402
from compare_stamps import build_shim, fixed_env  # noqa: E402

MARKER = b"%appended\n"  # what the append race writes: 10 bytes
TAILS = []  # how many of the job's bytes stayed ahead of the appended ones, where some did
DAMAGED = ("cut", "padded with zeros", "replaced or overwritten", "removed",
           "the change, then the job's bytes", "its bytes cut away", "input not whole",
           "unreadable", "stamped the changed file")


def command(driver, road, work, logo):
    return [driver, "--raw", work] if road == "raw" else [driver, work, logo]


def grown(folder, work, road):
    """How far the update has come: the work file's size, or on the rebuild
    road the size of the copy beside it."""
    try:
        if road != "rebuild":
            return os.stat(work).st_size
        return max((e.stat().st_size for e in os.scandir(folder) if e.name.endswith(".tmp")),
                   default=0)
    except OSError:
        return 0


def reading_under_lock(pid, work):
    """Whether the stamp process holds a lock on the work file and has
    begun to read it through a descriptor of its own (one whose position
    left the start): what it opened under the lock is then read."""
    try:
        inode = ":%d " % os.stat(work).st_ino
        with open("/proc/locks") as f:
            if not any(line.split()[4] == str(pid) and inode in line for line in f
                       if len(line.split()) > 5):
                return False
        fds = "/proc/%d/fd" % pid
        for fd in os.listdir(fds):
            if os.readlink(os.path.join(fds, fd)) != work:
                continue
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                if int(info.readline().split()[1]) != 0:
                    return True
    except (OSError, ValueError, IndexError):
        pass
    return False


def judge(now, theirs):
    """What the file holds, against what the other program made of it."""
    if now is None:
        return "removed"
    if now == theirs:
        return "as the change made it"
    if now.startswith(theirs):
        tail = now[len(theirs):]
        if b"\0" * 1024 in tail:
            return "padded with zeros"
        return "the change, then the job's bytes"
    return "cut" if theirs.startswith(now) else "replaced or overwritten"


def judge_append(now, source, update, status):
    """What the file holds after the append race: the input, then bytes
    the job wrote before the 10 bytes (as a quiet run writes them, `update`
    being all it appends), then the 10 bytes, and nothing after. A stamp
    that reports success must have all of its update ahead of them."""
    if now is None or not now.startswith(source):
        return "input not whole"
    if not now.endswith(MARKER):
        return "the change, then the job's bytes" if MARKER in now else "its bytes cut away"
    ahead = now[len(source):-len(MARKER)]
    if not update.startswith(ahead):
        return "replaced or overwritten"
    if status == 0 and ahead != update:
        return "stamped the changed file"
    if not ahead:
        return "as the change made it"
    TAILS.append(len(ahead))
    return "kept, the job's bytes ahead of the change"


def rewritten(source):
    """What the rewrite race writes: the input with the first comment after
    its header changed, as many bytes."""
    data = bytearray(open(source, "rb").read())
    comment = data.index(b"\n%") + 2
    data[comment:comment + 4] = b"Leaf"
    return bytes(data)


KEPT = 64 * 1024  # what rewrite-first keeps of the file


def pause(job):
    """Stops the stamp process and waits until it is stopped; false when it
    ended first."""
    job.send_signal(signal.SIGSTOP)
    while job.poll() is None:
        try:
            with open("/proc/%d/stat" % job.pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] in ("T", "t"):
                    return True
        except OSError:
            pass
    job.send_signal(signal.SIGCONT)
    return False


def rewrite_unseen(work, race, input_size, other):
    """Writes other bytes over the work file in place, within the size it
    has now, and sets its modification time back: rewrite-first keeps the
    first KEPT bytes and writes the other PDF's bytes over the rest,
    rewrite-last writes spaces over every byte after the input's. Returns
    what the file holds after the change."""
    fd = os.open(work, os.O_RDWR)
    try:
        seen = os.fstat(fd)
        size = seen.st_size
        start = KEPT if race == "rewrite-first" else input_size
        if race == "rewrite-first":
            filler = open(other, "rb").read()
            filler = (filler * (size // len(filler) + 1))[:size - start]
        else:
            filler = b" " * (size - start)
        os.pwrite(fd, filler, start)
        os.utime(fd, ns=(seen.st_atime_ns, seen.st_mtime_ns))
        return os.pread(fd, start, 0) + filler
    finally:
        os.close(fd)


def one_try(driver, env, road, race, source, other, logo, folder, start, end, update):
    work = os.path.join(folder, "work.pdf")
    shutil.copyfile(source, work)
    job = subprocess.Popen(command(driver, road, work, logo), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=env)
    if race == "open-rewrite":
        while job.poll() is None and not reading_under_lock(job.pid, os.path.realpath(work)):
            pass
        # Too late once the copy began or the first bytes were appended.
        if job.poll() is None and grown(folder, work, road) >= start:
            job.wait()
            return job.returncode, "missed"
    else:
        # cp takes a few milliseconds to start: its points are drawn in the
        # first half of the update, so that it still meets the update.
        point = {"rewrite-first": start, "rewrite-last": end + 1}.get(
            race, random.randint(start, (start + end) // 2 if race == "cp" else end))
        while job.poll() is None and grown(folder, work, road) < point:
            pass
    if job.poll() is not None:
        return job.returncode, "missed"
    half = os.path.getsize(source) // 2
    if race == "truncate":
        os.truncate(work, half)
    elif race == "cp":
        subprocess.run(["cp", other, work], check=True)
    elif race == "append":
        with open(work, "ab") as f:
            f.write(MARKER)
    elif race in ("rewrite", "open-rewrite"):
        with open(work, "r+b") as f:
            f.write(rewritten(source))
    elif race in ("rewrite-first", "rewrite-last"):
        if not pause(job):
            return job.wait(), "missed"
        theirs = rewrite_unseen(work, race, os.path.getsize(source), other)
        job.send_signal(signal.SIGCONT)
    else:
        job.send_signal(signal.SIGKILL)
    status = job.wait()
    now = open(work, "rb").read() if os.path.exists(work) else None
    for entry in os.listdir(folder):
        if entry != "work.pdf":
            os.remove(os.path.join(folder, entry))
    if os.path.exists(work):
        os.remove(work)
    source_bytes = open(source, "rb").read()
    if race == "truncate":
        return status, judge(now, source_bytes[:half])
    if race == "cp":
        return status, judge(now, open(other, "rb").read())
    if race == "rewrite":
        return status, judge(now, rewritten(source))
    if race == "open-rewrite":
        return status, "stamped the changed file" if status == 0 else judge(now, rewritten(source))
    if race in ("rewrite-first", "rewrite-last"):
        return status, "stamped the changed file" if status == 0 else judge(now, theirs)
    if race == "append":
        return status, judge_append(now, source_bytes, update, status)
    if now is None or not now.startswith(source_bytes):
        return status, "input not whole"
    # In the run's own folder: two runs side by side do not meet.
    check = os.path.join(folder, "killed.pdf")
    with open(check, "wb") as f:
        f.write(now)
    pages = subprocess.run(["qpdf", "--show-npages", check], capture_output=True, text=True)
    os.remove(check)
    if pages.returncode not in (0, 3):
        return status, "unreadable"
    return status, "input whole, qpdf reads it" + ("" if len(now) > len(source_bytes) else
                                                  " (nothing appended yet)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--tries", type=int, default=30)
    parser.add_argument("--pages", type=int, default=6000)
    parser.add_argument("--races", default="truncate,cp,append,kill,rewrite-first,rewrite-last")
    parser.add_argument("--roads", default="classic,raw,rebuild")
    parser.add_argument("--keep")
    args = parser.parse_args()
    driver = os.path.join(args.build, "bench", "stamp_file")
    if not os.access(driver, os.X_OK):
        sys.exit("no %s: build the stamp_file target" % driver)
    top = args.keep or tempfile.mkdtemp(prefix="race-check-")
    os.makedirs(top, exist_ok=True)
    logo = stamp_bench.make_logo(top)
    classic = os.path.join(top, "classic.pdf")
    stamp_bench.make_classic(classic, args.pages)
    stream = os.path.join(top, "xrefstream.pdf")
    subprocess.run(["qpdf", "--object-streams=generate", classic, stream], check=True)
    other = os.path.join(top, "other.pdf")  # what cp copies over the work file
    stamp_bench.make_classic(other, max(1, args.pages // 4))
    folder = os.path.join(top, "work")
    os.makedirs(folder, exist_ok=True)
    env = fixed_env(build_shim(top))

    damaged = 0
    for road in args.roads.split(","):
        source = stream if road == "rebuild" else classic
        # The update's size on a quiet run: the points are drawn within it.
        work = os.path.join(folder, "work.pdf")
        shutil.copyfile(source, work)
        if subprocess.run(command(driver, road, work, logo), env=env).returncode != 0:
            sys.exit("%s: the input does not stamp" % road)
        start = 1 if road == "rebuild" else os.path.getsize(source) + 1
        end = os.path.getsize(work) - 1
        with open(work, "rb") as f:
            update = f.read()[os.path.getsize(source):]
        os.remove(work)
        for race in args.races.split(","):
            if road == "rebuild" and race in ("append", "kill"):
                continue
            if road != "rebuild" and race == "rewrite":
                continue
            if road == "rebuild" and race in ("rewrite-first", "rewrite-last"):
                continue
            outcomes = collections.Counter()
            del TAILS[:]
            failed = succeeded = missed = 0
            for _ in range(args.tries):
                status, outcome = one_try(driver, env, road, race, source, other, logo, folder,
                                          start, end, update)
                if outcome == "missed":
                    missed += 1
                    continue
                failed += status != 0
                succeeded += status == 0
                outcomes[outcome] += 1
            bad = sum(count for outcome, count in outcomes.items() if outcome in DAMAGED)
            damaged += bad
            print("%-8s %-8s tries %d, missed %d, failed %d, reported success %d, damaged %d: %s"
                  % (road, race, args.tries, missed, failed, succeeded, bad,
                     "; ".join("%s %d" % item for item in sorted(outcomes.items()))) +
                  (" (%d to %d bytes)" % (min(TAILS), max(TAILS)) if TAILS else ""),
                  flush=True)
    if not args.keep:
        shutil.rmtree(top, ignore_errors=True)
    sys.exit(1 if damaged else 0)


if __name__ == "__main__":
    main()
