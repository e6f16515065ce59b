#!/usr/bin/env python3
"""Runs the shell examples of README.md and docs/*.md as written, on a fresh
install, and compares what they print with what the page shows.

A page's examples are its ```sh blocks: a line "$ COMMAND" is run, the lines
after it up to the next "$" are its expected output (standard output and
standard error together; none shown: not compared), and a command ending in
"# exit N" must end with status N (else 0).  A block right after the line
"<!-- file: NAME -->" is written to NAME before the commands that follow.
Each page runs in one shell, in a fresh folder holding a copy of
examples/demo, examples/python and examples/fortran, with HOME a fresh folder in which the
build is installed as `make install PREFIX=$HOME/.local` would; "make demo"
runs the demo of the build, "make install PREFIX=..." installs it there,
"make check" is this.

With --python INTERPRETER (the one the Python package is built for), a
page's ```pycon blocks (">>>" examples, their output compared as a doctest
compares it) and ```python blocks (code, which must not raise) run too, in
one interpreter per page started by the page's shell at its first Python
block, in page order among the shell commands (doc_python_session.py).  A
Python block right after the line "<!-- part of: PATH -->" must also be word
for word a part of the file PATH of the source tree, as a page that builds a
script piece by piece shows the script's own code.  And
examples/python/first_look.py is run on a copy of the demo with the installed
package, and must write its two pictures as PNG files.  Without it, the
Python blocks are left out, and so are whole the pages whose shell commands
run python3.

The examples must leave the shipped examples as they are, as they would
when run in the source folder: after each page, its copies of examples/demo
examples/python and examples/fortran must hold the same files with the same bytes as the
source tree's (an example that writes works on a copy it makes first), and
the source tree's own must be the same after the whole run as before it.

Usage: run_docs.py BUILD_DIR SOURCE_DIR [--python INTERPRETER] [PAGE...]   (--print shows output)
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

FILE_MARK = re.compile(r"^<!-- file: (\S+) -->\s*$")
PART_MARK = re.compile(r"^<!-- part of: (\S+) -->\s*$")
EXIT_MARK = re.compile(r"\s+# exit (\d+)$")
PYTHON_KINDS = ("python", "pycon")
RUNS_PYTHON = re.compile(r"(^|[\s/])python3(\s|$)")
SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "doc_python_session.py")


def steps_of(text):
    """(kind, ...) steps in page order: ("file", name, content),
    ("run", command, expected_lines or None, status) and
    ("python", block kind, code, line of the block's fence, file it is part of or None)."""
    steps, lines, i, pending_file, pending_part = [], text.split("\n"), 0, None, None
    while i < len(lines):
        line = lines[i]
        i += 1
        m = FILE_MARK.match(line)
        if m:
            pending_file = m.group(1)
            continue
        m = PART_MARK.match(line)
        if m:
            pending_part = m.group(1)
            continue
        if not line.startswith("```"):
            if line.strip():
                pending_file = pending_part = None  # a mark names the block right after it
            continue
        info, body, fence = line[3:].strip(), [], i
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        i += 1
        if pending_file:
            steps.append(("file", pending_file, "\n".join(body) + "\n"))
            pending_file = None
        elif info == "sh":
            command, out = None, []
            for b in body:
                if b.startswith("$ "):
                    if command is not None:
                        steps.append(command_step(command, out))
                    command, out = b[2:], []
                elif command is not None:
                    out.append(b)
            if command is not None:
                steps.append(command_step(command, out))
        elif info in PYTHON_KINDS:
            steps.append(("python", info, "\n".join(body) + "\n", fence, pending_part))
        pending_part = None
    return steps


def command_step(command, out):
    status = 0
    m = EXIT_MARK.search(command)
    if m:
        status = int(m.group(1))
        command = command[: m.start()]
    return ("run", command, out if out else None, status)


def translate(command, build, source):
    """The make targets of the README, as this test stands in for them."""
    if not command.startswith("make"):
        return command
    words = command.split()
    if words[1:] == ["demo"]:
        return f"bash {source}/examples/demo.sh {build}"
    if words[1] == "install" and len(words) == 3 and words[2].startswith("PREFIX="):
        return f"cmake --install {build} --prefix {words[2][7:]} >/dev/null"
    if words[1:] == ["check"]:
        return "true"
    raise SystemExit(f"no stand-in for '{command}'")


SHIPPED = ("examples/demo", "examples/python", "examples/fortran")


def tree_digest(top):
    """{path below top: sha256 of its bytes} of the files under the folders SHIPPED of top."""
    digest = {}
    for example in SHIPPED:
        for folder, _, files in os.walk(os.path.join(top, example)):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    digest[os.path.relpath(path, top)] = hashlib.sha256(f.read()).hexdigest()
    return digest


def changed_files(before, after):
    """The files added, removed or changed from before to after, each with what happened to it."""
    return sorted([f"{p} (added)" for p in after.keys() - before.keys()] +
                  [f"{p} (removed)" for p in before.keys() - after.keys()] +
                  [f"{p} (changed)" for p in before.keys() & after.keys() if before[p] != after[p]])


def runs_python(steps):
    """Whether a shell command of the page runs python3 (a word of its own, not a folder's name)."""
    return any(s[0] == "run" and RUNS_PYTHON.search(s[1]) for s in steps)


def run_page(page, build, source, home, show, python, shipped):
    with open(os.path.join(source, page)) as f:
        steps = steps_of(f.read())
    if not python:
        if runs_python(steps):
            print(f"{page}: skipped, the Python package is not built")
            return 0, 0
        steps = [s for s in steps if s[0] != "python"]
    work = tempfile.mkdtemp(prefix="page.", dir=home)
    for example in SHIPPED:
        shutil.copytree(os.path.join(source, example), os.path.join(work, example))
    # A failed write to the Python session is seen as a block not run.
    script = ["trap '' PIPE", "cd " + work]
    session, drifted = False, []
    if page != "README.md":
        # The README's environment, which every other page assumes.
        script.append('export PKG_CONFIG_PATH="$HOME/.local/lib/pkgconfig" PATH="$HOME/.local/bin:$PATH"')
    runs = []
    for s in steps:
        if s[0] == "file":
            script.append(f"mkdir -p \"$(dirname '{s[1]}')\" && cat > '{s[1]}' <<'LG_DOC_EOF'\n{s[2]}LG_DOC_EOF")
            continue
        n = len(runs)
        if s[0] == "python":
            _, kind, code, line, part = s
            runs.append(("run", f"({kind} block at line {line})", None, 0))
            if part:
                with open(os.path.join(source, part)) as f:
                    if code not in f.read():
                        drifted.append(f"{page}: the block at line {line} is not word for word in {part}")
            if not session:
                # Started here, it has the page's environment and folder.
                script.append(f"coproc LGPY {{ exec '{python}' '{SESSION}' '{work}' '{page}'; }}")
                session = True
            script.append(f"cat > {work}/.py{n} <<'LG_DOC_EOF'\n{kind} {line}\n{code}LG_DOC_EOF")
            script.append(f'echo {n} >&"${{LGPY[1]}}" && read -r _ <&"${{LGPY[0]}}"')
            continue
        runs.append(s)
        script.append(f"{{ {translate(s[1], build, source)}\n}} > {work}/.out{n} 2>&1; echo $? > {work}/.rc{n}")
    if session:
        script.append('if [ -n "${LGPY_PID:-}" ]; then eval "exec ${LGPY[1]}>&-"; wait "$LGPY_PID"; fi')
    env = {k: v for k, v in os.environ.items() if k not in ("SCHEMA_DIR", "SCHEMA_DEFAULT", "DBLOCKS", "DBIDSERVER")}
    env["HOME"] = home
    subprocess.run(["bash", "-c", "\n".join(script)], env=env, check=False, stdin=subprocess.DEVNULL)
    changed = changed_files(shipped, tree_digest(work))
    if changed:
        drifted.append(f"{page}: its examples changed the shipped examples (write to a copy instead): "
                       + ", ".join(changed))
    for d in drifted:
        print(d, file=sys.stderr)
    failures = len(drifted)
    for n, (_, command, expected, status) in enumerate(runs):
        try:
            out = open(f"{work}/.out{n}").read()
            rc = int(open(f"{work}/.rc{n}").read())
        except (OSError, ValueError):
            out, rc = "(not run)", -1
        got = out.rstrip("\n").split("\n") if out else []
        wrong = []
        if rc != status:
            wrong.append(f"exit status {rc}, not {status}" + (f", printing:\n{out}" if expected is None else ""))
        if expected is not None and got != expected:
            wrong.append("printed:\n" + out + "--- instead of:\n" + "\n".join(expected))
        if show:
            print(f"$ {command}\n{out}", end="")
        if wrong:
            failures += 1
            print(f"{page}: $ {command}\n  " + "\n  ".join(wrong), file=sys.stderr)
    return len(runs) + len(drifted), failures


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def check_example(source, home, python):
    """Runs examples/python/first_look.py with the installed package, as the tutorial says to, and checks
    the two pictures it writes; the number of faults found (0 or 1)."""
    work = tempfile.mkdtemp(prefix="example.", dir=home)
    shutil.copytree(os.path.join(source, "examples/demo"), os.path.join(work, "demo"))
    package = os.path.join(home, ".local", "lib", "python3", "dist-packages")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "PYTHONPATH": package}
    pictures = [os.path.join(work, "plots", name) for name in ("origins_map.png", "travel_times.png")]
    run = subprocess.run([python, os.path.join(source, "examples/python/first_look.py"), "demo/demo", "plots"],
                         cwd=work, env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    wrong = []
    if run.returncode != 0:
        wrong.append(f"exit status {run.returncode}:\n{run.stdout}{run.stderr}")
    elif [os.path.join(work, line) for line in run.stdout.split()] != pictures:
        wrong.append(f"printed:\n{run.stdout}--- instead of the two pictures' paths")
    for picture in pictures:
        try:
            with open(picture, "rb") as f:
                head = f.read(24)
        except OSError as e:
            wrong.append(f"no picture {os.path.basename(picture)}: {e.strerror}")
            continue
        # The signature, then the header chunk with the width and height.
        width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
        if head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR" or not (width and height):
            wrong.append(f"{os.path.basename(picture)} is no PNG picture (it starts {head!r})")
    if wrong:
        print("examples/python/first_look.py:\n  " + "\n  ".join(wrong), file=sys.stderr)
    return 1 if wrong else 0


def main():
    args = sys.argv[1:]
    show = "--print" in args
    args = [a for a in args if a != "--print"]
    python = None
    if "--python" in args:
        at = args.index("--python")
        python = args[at + 1]
        del args[at:at + 2]
    build, source = os.path.abspath(args[0]), os.path.abspath(args[1])
    pages = args[2:] or ["README.md"] + sorted(
        "docs/" + p for p in os.listdir(os.path.join(source, "docs")) if p.endswith(".md"))
    home = tempfile.mkdtemp(prefix="lgdocs.")
    try:
        subprocess.run(["cmake", "--install", build, "--prefix", os.path.join(home, ".local")],
                       check=True, stdout=subprocess.DEVNULL)
        for installed in ("bin/lgdb", "share/man/man1/lgdb.1", "lib/pkgconfig/lg.pc"):
            if not os.path.exists(os.path.join(home, ".local", installed)):
                raise SystemExit(f"the install has no {installed}")
        passed = failed = 0
        shipped = tree_digest(source)
        for page in pages:
            runs, failures = run_page(page, build, source, home, show, python, shipped)
            passed += runs - failures
            failed += failures
        if python:
            failures = check_example(source, home, python)
            passed += 1 - failures
            failed += failures
        changed = changed_files(shipped, tree_digest(source))
        if changed:
            print("the source tree's examples changed during the run: " + ", ".join(changed), file=sys.stderr)
            failed += 1
        print(f"{passed} commands and blocks ran as shown, {failed} did not")
        return 1 if failed else 0
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
