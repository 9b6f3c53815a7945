#!/usr/bin/env bash
# package_test.sh CPACK BUILD_DIR PROGRAM... — builds the Debian package from an
# already built tree, unpacks it into a scratch root as dpkg would install it, and
# looks at what a person would get: each program runs from usr/bin, its man page
# renders without a warning and tells the options of its --help, its wiring a row to a
# line, its keys, the window's, the console's commands, the MQTT topics and the
# environment, with a description of its own, its desktop entry
# passes desktop-file-validate and names an icon that is there in both sizes, the SVG
# draws the same pixels as the PNG, the copyright file is in Debian's format, and
# lintian finds no error. Every fault found is listed before the test fails.
set -euo pipefail
cpack=$1 build=$2
shift 2
programs=("$@")

# man-db runs groff in a seccomp sandbox, which some containers refuse.
export MAN_DISABLE_SECCOMP=1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# man -l leaves a database of its own in the temp folder: it goes with the rest.
export TMPDIR="$scratch"
faults=0
fault() { echo "FAULT: $*" >&2; faults=$((faults + 1)); }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  exit 1
fi
debs=("$scratch"/out/homeport_*.deb)
[[ -f ${debs[0]} ]] || { echo "cpack made no homeport_*.deb" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Every run needs the C library and libpng; only the window, the sound card, the MQTT
# bridge and the printer's pages need SDL2, libmosquitto, cairo, libcups and the font,
# which are recommended.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for lib in libc6 libpng16; do
  [[ $depends == *"$lib"* ]] || fault "Depends lacks $lib: $depends"
done
for lib in libsdl2-2.0-0 libmosquitto1 libcairo2 libcups2 fonts-dejavu-core; do
  [[ $recommends == *"$lib"* ]] || fault "Recommends lacks $lib: $recommends"
  [[ $depends != *"$lib"* ]] || fault "Depends names $lib, which only a live run needs: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
share=$root/usr/share
for live in sdl mqtt paper; do
  [[ -f $root/usr/lib/homeport/homeport-$live.so ]] || fault "no usr/lib/homeport/homeport-$live.so"
done
icons=$share/icons/hicolor

# The words of the script language as the grammar itself lists them in its messages:
# the lines a script may hold (clock, at) and the events after "at T".
expected() { # the list in "(expected a, b or c)" of the message a one-line script gets
  local said
  printf '%s\n' "$1" >"$scratch/probe.txt"
  said=$("$root/usr/bin/${programs[0]}" --headless --printer none --script "$scratch/probe.txt" 2>&1) || true
  sed -nE 's/.*\(expected (.*)\)$/\1/p' <<<"$said" | sed -E 's/,|\bor\b/ /g'
}
script_lines=$(expected 'nothing')
script_events=$(expected 'at 0 nothing')
[[ -n $script_lines && -n $script_events ]] || fault "the grammar's messages list no commands"

# The console's commands as its own help lists them, each row's first word.
console_words=$(printf 'help\nend\n' |
  "$root/usr/bin/${programs[0]}" --headless --printer "$scratch/paper.txt" --console - 2>/dev/null |
  sed -nE 's/^ ([a-z]+) .*/\1/p' | sort -u)
[[ -n $console_words ]] || fault "the console's help lists no commands"

# What a section of a rendered page holds: the lines from its heading to the next.
section_of() { sed -n "/^$1\$/,/^[A-Z]/p" <<<"$2"; }

for p in "${programs[@]}"; do
  bin=$root/usr/bin/$p
  if [[ ! -x $bin ]]; then
    fault "$p: no usr/bin/$p"
    continue
  fi
  version=$("$bin" --version) || fault "$p --version failed"
  [[ $version == "$p (homeport) "* ]] || fault "$p --version says '$version'"

  man=$share/man/man1/$p.1.gz
  if [[ -f $man ]]; then
    warnings=$(MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fault "$p.1: $warnings"
    page=$(MANWIDTH=80 man -l "$man" 2>/dev/null)
    grep -q "^NAME" <<<"$page" && grep -q "^       $p - " <<<"$page" || fault "$p.1: no NAME line for $p"
    for section in SYNOPSIS DESCRIPTION OPTIONS WIRING KEYS "EXIT STATUS" SCRIPTS WINDOW CONSOLE MQTT ENVIRONMENT \
      FILES EXAMPLES "SEE ALSO"; do
      grep -q "^$section\$" <<<"$page" || fault "$p.1: no $section section"
    done
    # The description is the page's own, not the help's first line told again, which
    # is the NAME line's longer form.
    purpose=$("$bin" --help | head -1)
    flat=$(MANWIDTH=1000 man --nh --nj -l "$man" 2>/dev/null)
    description=$(section_of DESCRIPTION "$flat")
    [[ $description != *"$purpose"* ]] || fault "$p.1: DESCRIPTION repeats the help's first line '$purpose'"
    # Each row of the help's wiring and keys keeps its tag and its text on one line of
    # the page, as a table does.
    wiring=$(section_of WIRING "$page")
    while IFS= read -r row; do
      tag=$(sed -E 's/^  (\S+( [^ ]+)?) {2,}.*/\1/' <<<"$row")
      text=$(sed -E 's/^  \S+( [^ ]+)? {2,}//' <<<"$row")
      grep -qE "^ +$tag +${text%% *}" <<<"$wiring" || fault "$p.1: the wiring's '$tag' is not on one line with its text"
    done < <("$bin" --help | grep -E '^  (axis [0-3]|button [AB][12]) ')
    keys=$(section_of KEYS "$page")
    for key in 'Q or q' 'Ctrl+C, Ctrl+Pause' 'Ctrl+]'; do
      grep -qF "       $key " <<<"$keys" || fault "$p.1: KEYS has no row for $key"
    done
    window=$(section_of WINDOW "$page")
    for key in 'Print Screen, Ctrl+F12' 'Ctrl+F1' 'Ctrl+F2' 'Alt+Enter, F11'; do
      grep -qF "       $key" <<<"$window" || fault "$p.1: WINDOW has no row for $key"
    done
    console=$(section_of CONSOLE "$page")
    for word in $console_words; do
      grep -qE "^       ([a-z]+ [^ ]+, )?$word( |\$)" <<<"$console" || fault "$p.1: CONSOLE has no entry for '$word'"
    done
    mqtt=$(section_of MQTT "$page")
    for topic in axis/N/set button/B/set printer/state/set printer/state printer screen status; do
      grep -qE "^       P/ID/$topic( |\$)" <<<"$mqtt" || fault "$p.1: MQTT has no entry for P/ID/$topic"
    done
    environment=$(section_of ENVIRONMENT "$page")
    for variable in HOMEPORT_MQTT_PASSWORD XDG_STATE_HOME XDG_PICTURES_DIR COLORTERM TERM DISPLAY; do
      grep -qE "^       ($variable|[A-Z_]+, $variable)( |,|\$)" <<<"$environment" ||
        fault "$p.1: ENVIRONMENT has no entry for $variable"
    done
    # The SCRIPTS section, made from the README at build time, has an entry for each
    # word of the grammar.
    scripts=$(sed -n '/^SCRIPTS$/,/^[A-Z]/p' <<<"$page")
    for word in $script_lines; do
      grep -qE "^       $word( |\$)" <<<"$scripts" || fault "$p.1: SCRIPTS has no entry for the line '$word'"
    done
    for word in $script_events; do
      grep -qE "^       at T $word( |\$)" <<<"$scripts" || fault "$p.1: SCRIPTS has no entry for 'at T $word'"
    done
    # The page is made from the help at build time: every option of the help is in it.
    for option in $("$bin" --help | grep -oE '^  (-[a-z],)?--[a-z-]+' | sed 's/.*--/--/'); do
      grep -q -- "$option" <<<"$page" || fault "$p.1: $option of --help is missing"
    done
  else
    fault "$p: no usr/share/man/man1/$p.1.gz"
  fi

  desktop=$share/applications/$p.desktop
  if [[ -f $desktop ]]; then
    if ! problems=$(desktop-file-validate "$desktop" 2>&1) || [[ -n $problems ]]; then
      fault "$p.desktop: $problems"
    fi
    grep -qx "Exec=$p" "$desktop" || fault "$p.desktop does not run $p"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    for file in "$icons/48x48/apps/$icon.png" "$icons/scalable/apps/$icon.svg"; do
      [[ -f $file ]] || fault "$p.desktop names icon '$icon', but ${file#"$root"} is missing"
    done
  else
    fault "$p: no usr/share/applications/$p.desktop"
  fi
done

# The icons, once each: a 48 x 48 PNG, and an SVG that draws the same pixels at 48.
for png in "$icons"/48x48/apps/*.png; do
  [[ -f $png ]] || { fault "no 48x48 icon"; break; }
  size=$(identify -format '%wx%h' "$png")
  [[ $size == 48x48 ]] || fault "${png#"$root"} is $size"
  svg=$icons/scalable/apps/$(basename "$png" .png).svg
  rsvg-convert -w 48 -h 48 "$svg" -o "$scratch/svg.png"
  differing=$(compare -metric AE "$png" "$scratch/svg.png" null: 2>&1) || true
  [[ $differing == 0 ]] || fault "${svg#"$root"} drawn at 48 differs from the PNG in $differing pixels"
done

copyright=$share/doc/homeport/copyright
if [[ -f $copyright ]]; then
  head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fault "copyright is not in Debian's machine-readable format"
  grep -q '^License: Expat$' "$copyright" || fault "copyright names no Expat licence"
else
  fault "no usr/share/doc/homeport/copyright"
fi
[[ -f $share/doc/homeport/README.md ]] || fault "no usr/share/doc/homeport/README.md"

if ! lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1; then
  fault "lintian: $(grep -v 'root privileges' "$scratch/lintian.log")"
fi

[[ $faults -eq 0 ]] || { echo "$faults faults" >&2; exit 1; }
echo "five programs, man pages, desktop entries and icons as installed: fine"
