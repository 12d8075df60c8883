#!/usr/bin/env bash
# The Debian package as scripts/package builds it: its control data and files, the unpacked program found
# and run from anywhere (help file beside it, a whole run), the manual page, the desktop entry and its
# command opening the window on Xvfb, lintian, and `cmake --install` under another prefix giving the same tree.
# Run by scripts/test; needs lintian, desktop-file-utils, man-db, dpkg-dev, file, xvfb and xdotool.
set -uo pipefail
export LC_ALL=C.UTF-8
top=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# expect DESCRIPTION ACTUAL EXPECTED
expect() {
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected \"$3\", got \"$2\""; fi
}

deb=$("$top/scripts/package") || { echo "FAIL: scripts/package" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(kolventa VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
arch=$(dpkg --print-architecture)
expect "package file name" "$(basename "$deb")" "kolventa_${version}_${arch}.deb"

# Control data.
field() { dpkg-deb -f "$deb" "$1"; }
expect "Package" "$(field Package)" kolventa
expect "Version" "$(field Version)" "$version"
expect "Architecture" "$(field Architecture)" "$arch"
expect "Section" "$(field Section)" math
expect "Priority" "$(field Priority)" optional
expect "Suggests (lp and lpstat for --printer lp)" "$(field Suggests)" cups-client
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] && pass "Maintainer" || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description | head -1)" ] && [ "$(field Description | wc -l)" -gt 3 ] && pass "Description" ||
  fail "Description: synopsis and a long description"
depends=$(field Depends)
# libsdl2 stands there by hand, since the window may open it only when it starts; the rest is computed.
names=$(echo "$depends" | tr ',' '\n' | awk '{ print $1 }')
expect "libsdl2 named once in Depends" "$(echo "$names" | grep -cxF libsdl2-2.0-0)" 1
for package in libsdl2-2.0-0 libc6 libstdc++6 libpng16-16; do
  echo "$names" | grep -qxF "$package" && pass "Depends on $package" || fail "Depends lacks $package: $depends"
done

# The SDL2 named by hand is new enough for every SDL function the program names (those it links or looks
# up when the window starts), by the oldest version Debian's symbols file gives each.
sdl_symbols=$(cat "$(dpkg-query --control-path libsdl2-2.0-0 symbols 2>/dev/null)" 2>/dev/null)
sdl_wanted=$(echo "$depends" | tr ',' '\n' | sed -n 's/^ *libsdl2-2.0-0 (>= \([^)]*\)).*/\1/p' | head -1)
if [ -z "$sdl_symbols" ] || [ -z "$sdl_wanted" ]; then
  fail "SDL2's symbols file or the versioned libsdl2 dependency is missing (Depends: $depends)"
else
  sdl_names=0
  newest=""
  while read -r name; do
    since=$(echo "$sdl_symbols" | awk -v s="$name@Base" '$1 == s { print $2 }')
    [ -n "$since" ] || continue
    sdl_names=$((sdl_names + 1))
    if dpkg --compare-versions "$since" gt "$sdl_wanted"; then newest+=" $name ($since)"; fi
  done < <(strings -n 5 "$top/build-pkg/release/solver/kolventa" | grep -xE 'SDL_[A-Za-z0-9_]+' | sort -u)
  [ "$sdl_names" -ge 20 ] || fail "only $sdl_names SDL functions named in the program"
  [ -z "$newest" ] && pass "SDL2 >= $sdl_wanted has all $sdl_names functions the program uses" ||
    fail "the program uses SDL functions newer than $sdl_wanted:$newest"
fi

# apt takes it as it stands: every dependency names a package it can install.
apt-get install -s "$deb" 2>&1 | grep -q '^Inst kolventa ' && pass "apt-get install -s" ||
  fail "apt-get install -s: $(apt-get install -s "$deb" 2>&1 | tail -3)"

# The file list: each entry with its mode, owner and (for the link) target.
# Any loadable module the build makes (a .so) is installed beside the program.
modules=$(cd "$top/build-pkg/release" && find . -path ./cpack -prune -o -name '*.so' -print | sort)
expected="drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
lrwxrwxrwx root/root ./usr/bin/kolventa -> ../lib/kolventa/kolventa
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/kolventa/
-rw-r--r-- root/root ./usr/lib/kolventa/KOLVENTA.HLP
-rwxr-xr-x root/root ./usr/lib/kolventa/kolventa"
for module in $modules; do expected+=$'\n'"-rw-r--r-- root/root ./usr/lib/kolventa/$(basename "$module")"; done
expected+="
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/kolventa.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/kolventa/
-rw-r--r-- root/root ./usr/share/doc/kolventa/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/kolventa/copyright
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/"
for size in 128 256 48; do
  expected+="
drwxr-xr-x root/root ./usr/share/icons/hicolor/${size}x${size}/
drwxr-xr-x root/root ./usr/share/icons/hicolor/${size}x${size}/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/kolventa.png"
done
expected+="
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/kolventa.1.gz"
listed=$(dpkg-deb -c "$deb" | awk '{ $3 = $4 = $5 = ""; print }' | tr -s ' ' | sort -k3)
expected=$(echo "$expected" | sort -k3)
if [ "$listed" == "$expected" ]; then pass "file list"; else fail "file list:"$'\n'"$(diff <(echo "$expected") <(echo "$listed"))"; fi

root="$work/root"
dpkg -x "$deb" "$root"
file -b "$root/usr/lib/kolventa/kolventa" | grep -q 'ELF.*stripped' && ! file -b "$root/usr/lib/kolventa/kolventa" | grep -q 'not stripped' &&
  pass "program stripped" || fail "program: $(file -b "$root/usr/lib/kolventa/kolventa")"
for size in 48 128 256; do
  expect "icon ${size}x${size}" "$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/kolventa.png" | cut -d, -f1-3)" \
    "PNG image data, $size x $size, 8-bit/color RGBA"
done
expect "changelog's newest version" "$(zcat "$root/usr/share/doc/kolventa/changelog.gz" | head -1 | cut -d' ' -f2)" "($version)"

# The unpacked program, started from elsewhere in several ways, finds its help file beside itself and
# makes a whole run (the trapezoidal rule with the default values, unpaced), then prints its screen.
help_topic_lines() {  # the first 20 lines of topic $1 of the help file, as UTF-8
  local file="$1" topic="$2"
  local counts skip=1 i
  read -r -a counts < <(head -1 "$file" | tr -d '\r')
  for ((i = 0; i < topic - 1; i++)); do skip=$((skip + counts[i])); done
  tail -n +$((skip + 1)) "$file" | head -n "$((counts[topic - 1] < 20 ? counts[topic - 1] : 20))" | tr -d '\r' |
    iconv -f CP437 -t UTF-8
}
shown_help_lines() {  # what the help box shows of its first $2 lines in snapshot $1 (topic of $2 lines)
  local snap="$1" count="$2" top
  top=$((12 - (count + 1) / 2))
  sed -n "$((top + 1)),$((top + count))p" "$snap" | while IFS= read -r line; do
    printf '%s\n' "${line:10:61}" | sed 's/ *$//'
  done
}
topic=$(help_topic_lines "$top/data/KOLVENTA.HLP" 7)
topic_count=$(echo "$topic" | wc -l)
script='Enter Enter snap:help Esc Down Enter T Down Enter Enter Enter Esc Enter Down Enter snap:run D Esc snap:menu Esc T'
echo "$script" >"$work/keys"
mkdir -p "$work/elsewhere" "$work/links"
ln -s "$root/usr/bin/kolventa" "$work/links/kolventa"
# how it is started | the command line
starts=(
  "the link in usr/bin by its path|$root/usr/bin/kolventa"
  "by name along PATH|env PATH=$root/usr/bin:/usr/bin:/bin kolventa"
  "through a link to the link|$work/links/kolventa"
  "the program file itself|$root/usr/lib/kolventa/kolventa"
)
run_case() {  # NAME COMMAND...: runs the script from $work/elsewhere into $work/snaps-NAME
  local name="$1"
  shift
  local snaps="$work/snaps-$name"
  rm -rf "$snaps" "$work/printer"
  mkdir -p "$snaps"
  (cd "$work/elsewhere" && "$@" --headless --pace 0 --keys "$work/keys" --snap-dir "$snaps" \
    --printer "$work/printer" </dev/null >"$snaps/stdout" 2>"$snaps/stderr")
}
for entry in "${starts[@]}"; do
  what=${entry%%|*}
  read -r -a command <<<"${entry#*|}"
  run_case start "${command[@]}"
  status=$?
  snaps="$work/snaps-start"
  expect "$what: exit status" "$status" 0
  expect "$what: help page shown from the help file" "$(shown_help_lines "$snaps/help.txt" "$topic_count")" "$topic"
  expect "$what: run screen" "$(grep -o '"mode":"[a-z]*"' "$snaps/run.json")" '"mode":"graphics"'
  expect "$what: run screen size" "$(file -b "$snaps/run.png" | cut -d, -f1-2)" "PNG image data, 640 x 350"
  [ -s "$work/printer" ] && [ "$(head -c 1 "$work/printer" | od -An -tx1 | tr -d ' ')" == 1b ] &&
    pass "$what: run screen printed" || fail "$what: nothing printed"
  grep -q 'Oferta programu KOLVENTA' "$snaps/menu.txt" && pass "$what: back in the menu" || fail "$what: no menu after the run"
done
# Without the help file beside it, the same program says so: the check above can tell.
mkdir -p "$work/bare"
cp "$root/usr/lib/kolventa/kolventa" "$work/bare/"
echo 'Enter Enter snap:missing Esc Esc T' >"$work/keys"
run_case bare "$work/bare/kolventa"
grep -q "Brak pliku $work/bare/KOLVENTA.HLP" "$work/snaps-bare/missing.txt" && pass "no help file beside a lone copy" ||
  fail "a lone copy of the program without its help file does not say so"

# The manual page: rendered without a warning, readable as `man kolventa` from the tree's manual path,
# and naming every option the program's --help lists.
page="$root/usr/share/man/man1/kolventa.1.gz"
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$work/man.txt")
expect "manual page renders without warnings" "$warnings" ""
expect "man finds kolventa(1)" "$(MANPATH="$root/usr/share/man" man -w kolventa 2>&1)" "$page"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS COMPARISON PRINTING "KEY SCRIPT" FILES "EXIT STATUS"; do
  grep -q "^$section\$" "$work/man.txt" && pass "manual section $section" || fail "manual page lacks section $section"
done
options=$("$root/usr/lib/kolventa/kolventa" --help | sed -n '/^Options:/,/^$/p' |
  grep -oE -- '^  -[-a-z]+(, -[-a-z]+)*' | tr ',' '\n' | tr -d ' ')
[ "$(echo "$options" | wc -l)" -ge 10 ] || fail "--help lists too few options: $options"
for option in $options; do
  grep -qE -- "^       (-[-a-z]+, )*$option(,| |\$)" "$work/man.txt" && pass "manual describes $option" || fail "manual page lacks $option"
done

# The desktop entry: valid, and its command and icon are in the package.
desktop="$root/usr/share/applications/kolventa.desktop"
desktop-file-validate "$desktop" && pass "desktop-file-validate" || fail "desktop-file-validate"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -e "$root/usr/bin/${exec_line%% *}" ] && pass "desktop command in usr/bin" || fail "desktop Exec=$exec_line"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] && pass "desktop icon" || fail "desktop Icon=$icon"
# The entry's command, run as a desktop runs it, opens the program's window (on Xvfb); Esc on the title
# ends it with status 0.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
if read -r -t 30 number <"$work/display"; then
  read -r -a command <<<"$exec_line"
  (cd "$work/elsewhere" && DISPLAY=":$number" PATH="$root/usr/bin:$PATH" timeout 60 "${command[@]}" \
    >"$work/window.log" 2>&1) &
  program=$!
  DISPLAY=":$number" timeout 30 xdotool search --sync --name '^KOLVENTA$' windowfocus --sync key Escape >/dev/null 2>&1
  wait "$program"
  expect "desktop command opens the window, Esc ends it" "$?" 0
  [ -s "$work/window.log" ] && sed 's/^/  window: /' "$work/window.log"
else
  fail "Xvfb did not start: $(cat "$work/xvfb.log")"
fi
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
expect "desktop categories" "$(sed -n 's/^Categories=//p' "$desktop")" "Education;Science;Math;"

# Lintian: no error and no warning.
lintian_out=$(lintian --fail-on error,warning --display-info "$deb" 2>&1)
lintian_status=$?
echo "$lintian_out" | sed 's/^/  lintian: /'
expect "lintian without errors and warnings" "$lintian_status" 0

# `cmake --install` under another prefix gives the package's tree, and the program runs from there too.
prefix="$work/prefix/opt/kolventa"
cmake --install "$top/build-pkg/release" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -mindepth 1 | sort)
packaged=$(cd "$root/usr" && find . -mindepth 1 | sort)
if [ "$installed" == "$packaged" ]; then pass "cmake --install layout"; else
  fail "cmake --install layout:"$'\n'"$(diff <(echo "$packaged") <(echo "$installed"))"
fi
echo 'Enter Enter snap:help Esc Esc T' >"$work/keys"
run_case prefix "$prefix/bin/kolventa"
expect "installed under a prefix: help page" "$(shown_help_lines "$work/snaps-prefix/help.txt" "$topic_count")" "$topic"

if [ "$failures" -gt 0 ]; then
  echo "package tests: $failures failed" >&2
  exit 1
fi
echo "package tests: all passed"
