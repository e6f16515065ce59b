"""Whole-process runs for the benchmark scripts: a command run to its end, and the best of several runs of it."""
import subprocess
import sys
import time


def run(args, stdin=None):
    """What args printed on standard output; the script ends, with the command's errors, if it fails."""
    out = subprocess.run(args, input=stdin, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{args[0]} failed ({out.returncode}): {out.stderr}")
    return out.stdout


def best(args, runs, before=None, stdin=None):
    """The best of `runs` timed runs of args, in seconds, after one untimed run that warms the page cache, and what
    the last printed; before() runs untimed before each."""
    times, out = [], None
    for i in range(runs + 1):
        if before:
            before()
        start = time.perf_counter()
        out = run(args, stdin)
        took = time.perf_counter() - start
        if i > 0:
            times.append(took)
    return min(times), out
