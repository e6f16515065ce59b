#!/usr/bin/env python3
"""The Fortran include file lg.inc and its check against the C headers.

  lg_inc.py generate INCLUDE_DIR          prints lg.inc as it should be
  lg_inc.py check INCLUDE_DIR CC WORKDIR  lg.inc is that text, its values are
                                          what a C compiler sees in the
                                          headers, and it keeps to fixed form

Every integer constant of lg/db.h named db... or str... becomes an INTEGER
PARAMETER, and LG_PATH_MAX of lg/host.h with them (the room dbfilename_
and dbextfile_ may fill); every entry of lg/fortran.h is declared an
INTEGER function under its Fortran name.
"""
import os
import re
import subprocess
import sys

DEFINE = re.compile(r'^#define\s+((?:db|str)[A-Za-z0-9_]*)\s+\(?(-?\d+)\)?')
HOST_NAMES = ('LG_PATH_MAX',)
HEADER = """\
C     lg.inc -- liblg for Fortran programs: the constants (database
C     pointer values, field types, text kinds, operator flags, the codes
C     of DBQUERY) and the types of the entries.  Made from lg/db.h and
C     lg/fortran.h; INCLUDE 'lg.inc' in every program unit using them.
C
C     A database pointer is INTEGER DB(4); lists and compiled
C     expressions are kept in INTEGER*8 variables.  DBTABLES takes
C     DB(4) like every other entry.  DBGETV, DBPUTV and DBADDV take
C     other arguments at each call: gfortran 10 and later want
C     -std=legacy (or -fallow-argument-mismatch) for that.
"""


def constants(include_dir):
    """(name, value) of every constant, in header order."""
    found = []
    with open(os.path.join(include_dir, 'lg', 'db.h')) as f:
        for line in f:
            m = DEFINE.match(line)
            if m:
                found.append((m.group(1), int(m.group(2))))
    with open(os.path.join(include_dir, 'lg', 'host.h')) as f:
        for line in f:
            m = re.match(r'^#define\s+(\w+)\s+\(?(-?\d+)\)?', line)
            if m and m.group(1) in HOST_NAMES:
                found.append((m.group(1), int(m.group(2))))
    return found


def entries(include_dir):
    """The Fortran names of the entries of lg/fortran.h, in header order."""
    with open(os.path.join(include_dir, 'lg', 'fortran.h')) as f:
        text = f.read()
    return [m.group(1) for m in re.finditer(r'^LG_API int (\w+?)_\(', text, re.M)
            if not m.group(1).endswith('_')]


def generate(include_dir):
    out = [HEADER]
    for name, value in constants(include_dir):
        out.append('      INTEGER %s\n' % name)
        out.append('      PARAMETER (%s = %d)\n' % (name, value))
    out.append('C\nC     Every entry is an INTEGER function; call each as a function.\n')
    taken = set(name.lower() for name, _ in constants(include_dir))
    for name in entries(include_dir):
        if name.lower() in taken:
            # Fortran names ignore case: the constant keeps the name.
            out.append('C     %s: the constant above, not the entry of that name\n' % name.upper())
        else:
            out.append('      INTEGER %s\n      EXTERNAL %s\n' % (name, name))
    return ''.join(out)


def layout_faults(text):
    faults = []
    for n, line in enumerate(text.splitlines(), 1):
        if len(line) > 72:
            faults.append('line %d is longer than 72 columns' % n)
        if not line or line[0] in 'Cc*':
            continue
        if line[:6].strip() or len(line) < 7 or line[6] == ' ':
            faults.append('line %d does not start its statement in column 7' % n)
    return faults


def compiled_values(include_dir, cc, workdir, names):
    """The values a C compiler gives names, read from the headers."""
    src = os.path.join(workdir, 'lg_values.c')
    exe = os.path.join(workdir, 'lg_values')
    with open(src, 'w') as f:
        f.write('#include <stdio.h>\n#include <lg/db.h>\nint main(void) {\n')
        for name in names:
            f.write('    printf("%%s %%ld\\n", "%s", (long)(%s));\n' % (name, name))
        f.write('    return 0;\n}\n')
    subprocess.run([cc, '-I', include_dir, src, '-o', exe], check=True)
    values = {}
    for line in subprocess.run([exe], check=True, capture_output=True, text=True).stdout.splitlines():
        name, value = line.split()
        values[name] = int(value)
    return values


def parameters(text):
    return {m.group(1): int(m.group(2))
            for m in re.finditer(r'^ {6}PARAMETER \((\w+) = (-?\d+)\)$', text, re.M)}


def check(include_dir, cc, workdir):
    with open(os.path.join(include_dir, 'lg', 'lg.inc')) as f:
        text = f.read()
    faults = layout_faults(text)
    if text != generate(include_dir):
        faults.append('lg.inc is not what the headers give: remake it with '
                      '"tests/fortran/lg_inc.py generate include > include/lg/lg.inc"')
    given = parameters(text)
    lowered = {}
    for name in given:
        if name.lower() in lowered:
            faults.append('%s and %s are one name in Fortran' % (name, lowered[name.lower()]))
        lowered[name.lower()] = name
    wanted = [name for name, _ in constants(include_dir)]
    for name in wanted:
        if name not in given:
            faults.append('%s is missing' % name)
    actual = compiled_values(include_dir, cc, workdir, sorted(given))
    for name, value in sorted(given.items()):
        if actual.get(name) != value:
            faults.append('%s is %d in lg.inc but %s in the headers' % (name, value, actual.get(name)))
    for fault in faults:
        print(fault)
    if not faults:
        print('lg.inc holds the %d constants of the headers' % len(given))
    return 1 if faults else 0


if __name__ == '__main__':
    if sys.argv[1] == 'generate':
        sys.stdout.write(generate(sys.argv[2]))
    else:
        sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4]))
