#!/bin/sh
# Usage: man_from_help.sh NAME VERSION < HELP > NAME.1
# Writes the man page of a command whose --help text is laid out in a man
# page's sections: a heading at the start of a line (NAME, SYNOPSIS, ...),
# its text indented by four blanks, paragraphs separated by empty lines, and
# under OPTIONS each option at four blanks with its meaning at eight. The
# synopsis lines are kept as they are; every other paragraph is filled.
name=$1
version=$2
upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
printf '.TH %s 1 "" "liblg %s" "liblg"\n' "$upper" "$version"
awk '
function roff(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    if (text ~ /^[.\047]/) text = "\\&" text
    return text
}
/^[A-Z][A-Z ]*$/ {
    if (nofill) print ".fi"
    nofill = 0
    section = $0
    pending = 0
    print ".SH " $0
    if (section == "SYNOPSIS") { print ".nf"; nofill = 1 }
    start = 1
    next
}
/^$/ { if (!start) pending = 1; next }
{
    line = $0
    if (section == "OPTIONS" && line ~ /^    -/) {
        sub(/^ +/, "", line)
        print ".TP"
        print ".B " roff(line)
        pending = 0
        start = 0
        next
    }
    if (pending && !nofill) print ".PP"
    if (pending && nofill) print ""
    pending = 0
    start = 0
    sub(/^ +/, "", line)
    print roff(line)
}
END { if (nofill) print ".fi" }
'
