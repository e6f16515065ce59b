#!/usr/bin/env python3
"""Runs the shell examples of README.md and docs/*.md as written, on a fresh
install, and compares what they print with what the page shows.

A page's examples are its ```sh blocks: a line "$ COMMAND" is run, the lines
after it up to the next "$" are its expected output (standard output and
standard error together; none shown: not compared), and a command ending in
"# exit N" must end with status N (else 0).  A block right after the line
"<!-- file: NAME -->" is written to NAME before the commands that follow.
Each page runs in one shell, in a fresh folder holding a copy of
examples/demo, with HOME a fresh folder in which the build is installed as
`make install PREFIX=$HOME/.local` would; "make demo" runs the demo of the
build, "make install PREFIX=..." installs it there, "make check" is this.

Usage: run_docs.py BUILD_DIR SOURCE_DIR [PAGE...]   (--print shows output)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FILE_MARK = re.compile(r"^<!-- file: (\S+) -->\s*$")
EXIT_MARK = re.compile(r"\s+# exit (\d+)$")


def steps_of(text):
    """(kind, ...) steps in page order: ("file", name, content) and
    ("run", command, expected_lines or None, status)."""
    steps, lines, i, pending_file = [], text.split("\n"), 0, None
    while i < len(lines):
        line = lines[i]
        i += 1
        m = FILE_MARK.match(line)
        if m:
            pending_file = m.group(1)
            continue
        if not line.startswith("```"):
            if line.strip():
                pending_file = None  # the mark names the block right after it
            continue
        info, body = line[3:].strip(), []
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


def run_page(page, build, source, home, show):
    with open(os.path.join(source, page)) as f:
        steps = steps_of(f.read())
    work = tempfile.mkdtemp(prefix="page.", dir=home)
    shutil.copytree(os.path.join(source, "examples/demo"), os.path.join(work, "examples/demo"))
    script = ["cd " + work]
    if page != "README.md":
        # The README's environment, which every other page assumes.
        script.append('export PKG_CONFIG_PATH="$HOME/.local/lib/pkgconfig" PATH="$HOME/.local/bin:$PATH"')
    runs = []
    for s in steps:
        if s[0] == "file":
            script.append(f"mkdir -p \"$(dirname '{s[1]}')\" && cat > '{s[1]}' <<'LG_DOC_EOF'\n{s[2]}LG_DOC_EOF")
            continue
        n = len(runs)
        runs.append(s)
        script.append(f"{{ {translate(s[1], build, source)}\n}} > {work}/.out{n} 2>&1; echo $? > {work}/.rc{n}")
    env = {k: v for k, v in os.environ.items() if k not in ("SCHEMA_DIR", "SCHEMA_DEFAULT", "DBLOCKS", "DBIDSERVER")}
    env["HOME"] = home
    subprocess.run(["bash", "-c", "\n".join(script)], env=env, check=False, stdin=subprocess.DEVNULL)
    failures = 0
    for n, (_, command, expected, status) in enumerate(runs):
        try:
            out = open(f"{work}/.out{n}").read()
            rc = int(open(f"{work}/.rc{n}").read())
        except (OSError, ValueError):
            out, rc = "(not run)", -1
        got = out.rstrip("\n").split("\n") if out else []
        wrong = []
        if rc != status:
            wrong.append(f"exit status {rc}, not {status}")
        if expected is not None and got != expected:
            wrong.append("printed:\n" + out + "--- instead of:\n" + "\n".join(expected))
        if show:
            print(f"$ {command}\n{out}", end="")
        if wrong:
            failures += 1
            print(f"{page}: $ {command}\n  " + "\n  ".join(wrong), file=sys.stderr)
    return len(runs), failures


def main():
    args = [a for a in sys.argv[1:] if a != "--print"]
    show = "--print" in sys.argv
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
        for page in pages:
            runs, failures = run_page(page, build, source, home, show)
            passed += runs - failures
            failed += failures
        print(f"{passed} commands ran as shown, {failed} did not")
        return 1 if failed else 0
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
