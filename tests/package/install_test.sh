#!/usr/bin/env bash
# The Debian package installed as a user installs it, into a fresh system of
# this machine's release that holds Debian's minimal base and man-db alone:
#   - `apt-get install ./wave_*.deb` finds every library it needs through the
#     package's dependencies, from the release's mirror;
#   - wave-export renders the example song to the PCM digest the build's
#     tests pin, and says the package's version;
#   - wave, with no sound device and no display, prints its eight lines, shows
#     its notice on standard error and exits 0;
#   - wave-play says its version, and with no sound device says so in one
#     line and exits 1;
#   - the manual pages are found by man and render without a warning; the
#     completions offer wave-export's, wave-import's and wave-play's options
#     and files;
#   - `apt-get purge --autoremove wave` leaves nothing of it behind: none of
#     its files, no package it brought, no new file anywhere.
# The system runs under chroot, so this needs root; without, it is skipped
# (77). Its base is made once with debootstrap and kept in CACHE_DIR, with the
# packages downloaded since, so that a later run takes seconds; each run
# works on a fresh copy of it. The last run's copy stays in CACHE_DIR/root.
#
# usage: install_test.sh DEB SONG_DIGESTS CACHE_DIR
set -euo pipefail

deb=$(realpath "$1")
digests=$(realpath "$2")
mkdir -p "$3"
cache=$(realpath "$3")

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing into a fresh root needs root, for chroot"
  exit 77
fi
for tool in debootstrap chroot apt-get; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps --all installs it)" >&2; exit 1; }
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*" >&2; }

# The release of this machine, from the sources its apt reads: the same
# suites (with their updates and security fixes) for the fresh system.
. /etc/os-release
suite=${VERSION_CODENAME:?this system names no release codename}
mapfile -t sources < <(apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT) $(IDENTIFIER)' \
  | awk -v suite="$suite" '$4 == "Packages" && $3 == "main" && ($2 == suite || index($2, suite "-") == 1) {
      print $1, $2 }' | sort -u)
mirror=
for source in "${sources[@]}"; do
  read -r site release <<<"$source"
  [ "$release" = "$suite" ] && mirror=$site
done
[ -n "$mirror" ] || { echo "no mirror of $suite main among this system's apt sources" >&2; exit 1; }

base=$cache/base
signature="$suite $mirror ${sources[*]}"
if [ ! -f "$base/.wave-base" ] || [ "$(cat "$base/.wave-base")" != "$signature" ]; then
  echo "== a base system of $suite from $mirror (once)" >&2
  rm -rf "$base" "$base.new"
  timeout 900 debootstrap --variant=minbase --include=man-db "$suite" "$base.new" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 || { tail -20 "$cache/debootstrap.log" >&2; exit 1; }
  for source in "${sources[@]}"; do
    read -r site release <<<"$source"
    echo "deb $site $release main"
  done >"$base.new/etc/apt/sources.list"
  echo "$signature" >"$base.new/.wave-base"
  mv "$base.new" "$base"
fi

root=$cache/root
rm -rf "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$cache/archives"
find "$cache/archives" -name '*.deb' -exec cp -t "$root/var/cache/apt/archives" {} +

# A command in the fresh system, with an environment of its own: no display,
# no sound server, nothing of this machine's; stopped after 10 minutes.
in_root() {
  timeout 600 chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# Every path in the system, but those that change by themselves: the
# package manager's state and caches, logs, temporary files, and the backups
# that the account tools keep when a dependency adds a system account (dbus
# adds one, which Debian keeps after a purge, as it keeps every account).
paths_in_root() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./run -o -path ./tmp \
    -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt -o -path ./var/lib/dpkg \
    -o -path ./etc/ld.so.cache -o -path './etc/*shadow-' -o -path ./etc/passwd- -o -path ./etc/group- \) \
    -prune -o -print | sort)
}
installed_packages() {
  in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort
}

echo "== install" >&2
in_root apt-get update -qq
paths_before=$(paths_in_root)
packages_before=$(installed_packages)
cp "$deb" "$root/tmp/"
if ! in_root apt-get install -y -qq "/tmp/$(basename "$deb")" >"$cache/install.log" 2>&1; then
  tail -20 "$cache/install.log" >&2
  fail "apt-get install ./$(basename "$deb")"
  exit 1
fi
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -t "$cache/archives" {} +
version=$(in_root dpkg-query -W -f='${Version}' wave)
pass "installed wave $version with $(comm -13 <(echo "$packages_before") <(installed_packages) | wc -l) packages"
owned=$(in_root dpkg-query -L wave)

for program in wave wave-export wave-import wave-play; do
  [ "$(in_root sh -c "command -v $program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program on PATH"
done
said=$(in_root wave-export --version) || true
if [ "$said" = "wave-export $version" ]; then pass "wave-export --version: $said"; else fail "wave-export --version says '$said', the package is $version"; fi

echo "== wave-export renders the example song" >&2
song=first-steps.toml
expected=$(awk -v song="$song" '$1 == song { print $2 }' "$digests")
[ -n "$expected" ] || { fail "no digest of $song in $digests"; }
rc=0
in_root wave-export --song "/usr/share/wave/songs/$song" /tmp/song.wav 2>"$cache/export.err" || rc=$?
wav=$root/tmp/song.wav
# The RIFF and format chunks (36 bytes), the song's title in a LIST chunk,
# then the data chunk: its 8-byte head and the PCM, 15,876,000 bytes.
data=36
if [ -f "$wav" ] && [ "$(dd if="$wav" bs=1 skip=36 count=4 status=none)" = LIST ]; then
  data=$((36 + 8 + $(od -An -tu4 -j40 -N4 "$wav" | tr -d ' ')))
fi
if [ "$rc" -ne 0 ] || [ ! -f "$wav" ]; then
  fail "wave-export --song: exit code $rc (see $cache/export.err)"
elif [ "$(dd if="$wav" bs=1 skip=$data count=4 status=none)" != data ] || [ "$(stat -c %s "$wav")" -ne $((data + 8 + 15876000)) ]; then
  fail "wave-export --song: not a WAV of 15,876,000 PCM bytes"
else
  digest=$(tail -c +$((data + 9)) "$wav" | sha256sum | cut -d' ' -f1)
  if [ "$digest" = "$expected" ]; then pass "$song: PCM digest $digest"; else fail "$song: PCM digest $digest, pinned $expected"; fi
fi

echo "== wave with no sound device and no display" >&2
rc=0
in_root env SDL_AUDIODRIVER=dummy timeout 120 wave </dev/null >"$cache/wave.out" 2>"$cache/wave.err" || rc=$?
expected_lines=$'SND_UNIT_NUM = 1440\nRender Track ch[2]\nRender Track ch[2]\nRender Track ch[2]\nRender Track ch[3]\nRender Track ch[1]\nRender Track ch[10]\nRender Track ch[11]\n'
expected_notice=$'Wave\nぷれいなう : OKを押すと終了します。\n再生終わったらOK押して終了してください。\n[Press Enter for OK]\n'
if [ "$rc" -eq 0 ]; then pass "wave: exit code 0"; else fail "wave: exit code $rc (see $cache/wave.err)"; fi
if [ "$(cat "$cache/wave.out"; echo .)" = "$expected_lines." ]; then pass "wave: the eight lines"; else fail "wave: standard output is not the eight lines (see $cache/wave.out)"; fi
if [ "$(cat "$cache/wave.err"; echo .)" = "$expected_notice." ]; then pass "wave: the notice on standard error"; else fail "wave: standard error is not the notice alone (see $cache/wave.err)"; fi

echo "== wave-play with no sound device" >&2
said=$(in_root wave-play --version) || true
if [ "$said" = "wave-play $version" ]; then pass "wave-play --version: $said"; else fail "wave-play --version says '$said', the package is $version"; fi
rc=0
in_root env SDL_AUDIODRIVER=dummy timeout 120 wave-play </dev/null >"$cache/play.out" 2>"$cache/play.err" || rc=$?
expected_line="wave-play: no sound device to play on (none answers, or the sound server does not)"
if [ "$rc" -eq 1 ]; then pass "wave-play: exit code 1"; else fail "wave-play: exit code $rc (see $cache/play.err)"; fi
if [ "$(cat "$cache/play.err"; echo .)" = "$expected_line"$'\n.' ] && [ ! -s "$cache/play.out" ]; then
  pass "wave-play: one line on standard error"
else
  fail "wave-play: standard error is not the one line (see $cache/play.err)"
fi

echo "== manual pages and completion" >&2
for page in wave wave-export wave-import wave-play; do
  found=$(in_root man -w "$page" 2>&1) || true
  if [ "$found" != "/usr/share/man/man1/$page.1.gz" ]; then
    fail "man -w $page: $found"
    continue
  fi
  rc=0
  in_root env MANWIDTH=80 man --warnings "$page" >"$cache/$page.man" 2>"$cache/$page.man.err" || rc=$?
  if [ "$rc" -ne 0 ] || [ -s "$cache/$page.man.err" ] || ! grep -q "^NAME" "$cache/$page.man"; then
    fail "man $page: exit code $rc, $(head -3 "$cache/$page.man.err")"
  else
    pass "man $page: $(wc -l <"$cache/$page.man") lines, no warning"
  fi
done
mkdir -p "$root/tmp/songs" "$root/tmp/midi"
touch "$root/tmp/songs/a.toml" "$root/tmp/songs/b.wav" "$root/tmp/midi/c.mid"
# Each case: the program, the words after its name, and what is offered.
for words in "wave-export|--ver|--version" "wave-export|--song /tmp/songs/|/tmp/songs/a.toml" \
  "wave-export|/tmp/songs/|/tmp/songs/b.wav" "wave-import|--ver|--version" "wave-import|/tmp/midi/|/tmp/midi/c.mid" \
  "wave-import|/tmp/midi/c.mid /tmp/songs/|/tmp/songs/a.toml" "wave-play|--wat|--watch" \
  "wave-play|/tmp/songs/|/tmp/songs/a.toml"; do
  IFS='|' read -r program typed expected <<<"$words"
  offered=$(in_root bash -c 'source /usr/share/bash-completion/completions/$1
    COMP_WORDS=($1 $2); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _${1//-/_}; echo "${COMPREPLY[*]}"' \
    - "$program" "$typed") || true
  if [ "$offered" = "$expected" ]; then
    pass "completion: $program $typed gives $offered"
  else
    fail "completion: $program $typed gives '$offered', not $expected"
  fi
done

echo "== remove" >&2
in_root rm -f /tmp/song.wav
if ! in_root apt-get purge -y -qq --autoremove wave >"$cache/remove.log" 2>&1; then
  tail -20 "$cache/remove.log" >&2
  fail "apt-get purge --autoremove wave"
fi
status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' wave 2>/dev/null) || true
case "$status" in "" | "un"*) pass "wave is no longer known to dpkg" ;; *) fail "wave's status after the purge: $status" ;; esac
left=0
while read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  # Folders that other packages share (/usr/bin, ...) stay, as they should.
  if [ ! -d "$root$path" ] || [[ $path == /usr/share/wave* || $path == /usr/share/doc/wave ]]; then
    fail "left behind: $path"
    left=$((left + 1))
  fi
done <<<"$owned"
[ "$left" -eq 0 ] && pass "none of the package's $(wc -l <<<"$owned") paths is left"
new_packages=$(comm -13 <(echo "$packages_before") <(installed_packages))
if [ -z "$new_packages" ]; then pass "every package it brought is gone"; else fail "still installed: $(echo $new_packages)"; fi
new_paths=$(comm -13 <(echo "$paths_before") <(paths_in_root))
if [ -z "$new_paths" ]; then pass "no new file anywhere"; else fail "new since the install: $(echo $new_paths | head -c 2000)"; fi

echo "package install checks: $failures failed" >&2
[ "$failures" -eq 0 ]
