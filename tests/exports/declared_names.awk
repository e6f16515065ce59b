# Reads the preprocessor's output (line markers kept) and prints the name
# of every function and extern object declared at file scope by the
# headers under the directory `dir`.  Types, members and macros are not
# names a library defines, so they are left out.

/^# [0-9]+ "/ {
    match($0, /"[^"]*"/)
    keep = index(substr($0, RSTART + 1, RLENGTH - 2), dir) == 1
    next
}
keep { text = text " " $0 }

END {
    text = without_attributes(text)
    depth = 0
    stmt = ""
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "{") { depth++; continue }
        if (c == "}") { depth--; continue }
        if (depth > 0) continue          # members of a struct, union or enum
        if (c == ";") { declared(stmt); stmt = ""; continue }
        stmt = stmt c
    }
}

# __attribute__((...)) groups removed, their parentheses balanced.
function without_attributes(s,    out, i, rest, depth, j, c, opened) {
    out = ""
    while ((i = index(s, "__attribute__")) > 0) {
        out = out substr(s, 1, i - 1)
        rest = substr(s, i + length("__attribute__"))
        depth = 0; opened = 0
        for (j = 1; j <= length(rest); j++) {
            c = substr(rest, j, 1)
            if (c == "(") { depth++; opened = 1 }
            else if (c == ")" && --depth == 0 && opened) { j++; break }
        }
        s = substr(rest, j)
    }
    return out s
}

# The name one file-scope declaration declares, if it is a function or an
# extern object.
function declared(s,    p, m) {
    gsub(/^[ \t]+|[ \t]+$/, "", s)
    if (s == "" || s ~ /^typedef[^A-Za-z0-9_]/) return
    p = index(s, "(")
    if (p > 0) {
        m = substr(s, p + 1)
        if (m ~ /^[ \t]*\*/) {                      # a pointer to a function
            sub(/^[ \t]*\*[ \t]*/, "", m)
            if (match(m, /^[A-Za-z_][A-Za-z0-9_]*/)) print substr(m, 1, RLENGTH)
        } else if (match(substr(s, 1, p - 1), /[A-Za-z_][A-Za-z0-9_]*[ \t]*$/)) {
            m = substr(s, RSTART, RLENGTH)
            gsub(/[ \t]/, "", m)
            print m
        }
        return
    }
    if (s ~ /(^|[ \t])extern[ \t]/) {
        sub(/\[.*$/, "", s)
        if (match(s, /[A-Za-z_][A-Za-z0-9_]*[ \t]*$/)) {
            m = substr(s, RSTART, RLENGTH)
            gsub(/[ \t]/, "", m)
            print m
        }
    }
}
