#!/usr/bin/env bash
# The manual page and --help name the same commands and options: a command or
# option that one of them lacks is named, with where it is missing.
#   man_help_test.sh PRINTARA MANPAGE
set -euo pipefail
printara=$1 man=$2
status=0
missing() { echo "FAIL: $1" >&2; status=1; }

# The first column of the rows of a help table under HEADING (of "-o, --pdf",
# the long name).
rows() { awk -v h="$1:" '$0 == h { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [^ ]/ { print ($1 ~ /^-.,$/ ? $2 : $1) }'; }
# Option names of a help's table, without the ones every command has.
help_options() { rows options | sed 's/,$//' | grep '^--' | sed 's/^--//' | grep -vx 'help\|version' | sort -u; }
# Option names in .TP entries of the man page's lines on stdin (of
# ".BR \-o ", " \-\-pdf", the long name).
man_options() {
  awk 'prev == ".TP" && /^\.B[IR]? +(\\-[A-Za-z] +", " +)?\\-\\-/ && match($0, /\\-\\-[a-z][a-z0-9\\-]*/) {
         print substr($0, RSTART, RLENGTH) } { prev = $1 }' |
    sed 's/\\-/-/g; s/^--//; s/"//g' | sort -u
}
# The lines of a man page section: .SH/.SS title up to the next heading.
section_ss() { awk -v c="$1" '/^\.S[HS] / { split($0, w, " "); on = (w[1] == ".SS" && w[2] == c) } on' "$man"; }

top=$("$printara" --help)
commands=$(rows commands <<<"$top" | sort -u)
man_commands=$(awk '/^\.SH COMMANDS/ { on = 1; next } /^\.SH / { on = 0 } on && /^\.SS / { print $2 }' "$man" | sort -u)
for c in $(comm -23 <(echo "$commands") <(echo "$man_commands")); do missing "command $c is in --help but not in the man page"; done
for c in $(comm -13 <(echo "$commands") <(echo "$man_commands")); do missing "command $c is in the man page but not in --help"; done

program=$(rows options <<<"$top" | sed 's/,$//' | grep '^--' | sed 's/^--//' | grep -vx 'help\|version' | sort -u)
man_program=$(awk '/^\.SH OPTIONS/ { on = 1; next } /^\.S[HS] / { on = 0 } on' "$man" | man_options | grep -vx 'help\|version' || true)
for o in $(comm -23 <(echo "$program") <(echo "$man_program")); do missing "option --$o of printara is in --help but not under OPTIONS in the man page"; done
for o in $(comm -13 <(echo "$program") <(echo "$man_program")); do missing "option --$o is under OPTIONS in the man page but not in printara --help"; done

shared=$(awk '/^\.SS Options of the print commands/ { on = 1; next } /^\.S[HS] / { on = 0 } on' "$man" | man_options)
for c in $commands; do
  own=$("$printara" "$c" --help | help_options)
  in_man=$(section_ss "$c" | man_options)
  for o in $own; do
    grep -qx -- "$o" <<<"$in_man" || grep -qx -- "$o" <<<"$shared" ||
      missing "option --$o of \"printara $c\" is in its --help but not in the man page (section $c or the print commands' options)"
  done
  for o in $in_man; do
    grep -qx -- "$o" <<<"$own" || missing "option --$o is in the man page's section $c but not in \"printara $c --help\""
  done
done
for o in $shared; do
  grep -q -- "--$o" <<<"$(for c in $commands; do "$printara" "$c" --help; done)" ||
    missing "option --$o is among the man page's print command options but no command's --help has it"
done

# Every exit status the help tells is in the man page.
for s in $(rows "exit status" <<<"$top"); do
  awk '/^\.SH EXIT STATUS/ { on = 1; next } /^\.SH / { on = 0 } on' "$man" | grep -qx "\.B $s" ||
    missing "exit status $s is in --help but not under EXIT STATUS in the man page"
done
[ $status -eq 0 ] && echo "ok: the man page and --help agree"
exit $status
