"""One Python session for the Python examples of a documentation page, run by run_docs.py.

The page's shell starts it at its first Python block, so that it has the
page's environment (PYTHONPATH from its export line) and folder, then hands
it the blocks one at a time, in page order among the shell commands: a line
"N" on standard input runs WORK/.py{N} and is answered by the line "N" once
WORK/.out{N} (what the block printed) and WORK/.rc{N} (0, or 1 when it
failed) are written.  Every block runs in one namespace, as a reader typing
them into one interpreter would.  A block of kind "pycon" is a doctest (its
">>>" lines are run and what follows each is compared with what it prints,
blanks normalised and "..." matching anything); one of kind "python" is run
as code, and fails only when it raises.

Usage: doc_python_session.py WORK PAGE
"""
import doctest
import os
import sys
import traceback

work, page = sys.argv[1], sys.argv[2]
channel = os.fdopen(os.dup(1), "w")
namespace = {"__name__": "__main__"}
parser = doctest.DocTestParser()
flags = doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE


def run_block(kind, code, line, out):
    if kind == "pycon":
        test = parser.get_doctest(code, namespace, f"{page} line {line}", page, line)
        # The one namespace itself, not the copy a doctest takes, so that
        # what a block defines sees what later blocks assign.
        test.globs = namespace
        runner = doctest.DocTestRunner(optionflags=flags)
        result = runner.run(test, out=out.write, clear_globs=False)
        return 1 if result.failed else 0
    try:
        exec(compile(code, f"{page} line {line}", "exec"), namespace)
        return 0
    except BaseException:  # noqa: B902  (a block's SystemExit is a failure too)
        out.write(traceback.format_exc())
        return 1


for request in sys.stdin:
    n = request.strip()
    with open(f"{work}/.py{n}") as f:
        kind, line = f.readline().split()
        code = f.read()
    with open(f"{work}/.out{n}", "w", buffering=1) as out:
        # What the block and any program it starts print goes to its file.
        saved = os.dup(1), os.dup(2)
        os.dup2(out.fileno(), 1)
        os.dup2(out.fileno(), 2)
        sys.stdout = sys.stderr = out
        try:
            rc = run_block(kind, code, int(line), out)
        finally:
            out.flush()
            sys.stdout, sys.stderr = sys.__stdout__, sys.__stderr__
            os.dup2(saved[0], 1)
            os.dup2(saved[1], 2)
            os.close(saved[0])
            os.close(saved[1])
    with open(f"{work}/.rc{n}", "w") as f:
        f.write(f"{rc}\n")
    channel.write(n + "\n")
    channel.flush()
