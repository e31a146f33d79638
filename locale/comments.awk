# Puts the translator comments of locale/comments.pot into the template that
# xgettext made: each entry of the template gets the "#." lines of the entry
# with the same msgid in the comments file, before its "#:" references.
#   awk -f comments.awk comments.pot template.pot > printara.pot
# Ids of the comments file that the template lacks are listed on standard
# error as "stale: ..." (the catalogue test fails on them).
function key(entry,    n, lines, i, k, on) {
    n = split(entry, lines, "\n"); k = ""; on = 0
    for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^msgid /) { on = 1; k = substr(lines[i], 7); continue }
        if (on && lines[i] ~ /^"/) { k = k lines[i]; continue }
        on = 0
    }
    gsub(/""/, "", k)
    return k
}
function comments(entry,    n, lines, i, c) {
    n = split(entry, lines, "\n"); c = ""
    for (i = 1; i <= n; i++)
        if (lines[i] ~ /^#\./) c = c lines[i] "\n"
    return c
}
BEGIN { RS = ""; FS = "\n" }
FNR == NR { k = key($0); if (k != "\"\"" && k != "") { note[k] = comments($0); want[k] = 1 } ; next }
{
    k = key($0)
    if (k in note) {
        used[k] = 1
        printf "%s%s\n\n", note[k], $0
    } else {
        printf "%s\n\n", $0
    }
}
END { for (k in want) if (!(k in used)) print "stale: msgid " k > "/dev/stderr" }
