#!/usr/bin/env bash
# The Windows build, run under Wine on the system's own wave-out device and
# message box:
#   - the PCM that write_pcm.exe renders equals the Linux build's, byte for byte;
#   - wave-export.exe writes the same PCM as a WAV stream and a file, renders
#     an example song to its pinned digest, replaces an existing file whole,
#     refuses FLAC and the song as its output (exit 2) and a missing folder
#     (exit 1), and leaves no file when Ctrl-C ends it during the render;
#   - with no display the notice returns at once: the eight progress lines,
#     the device opened, written, reset and closed, exit code 0;
#   - under a virtual display the notice appears as a window named "Wave",
#     the progress lines are in the redirected stdout already while it
#     waits, Return closes it, exit code 0;
#   - under a Japanese locale the notice, handed over as code page 932 bytes,
#     looks pixel for pixel like the same text shown from Unicode, and unlike
#     that text drawn without a Japanese font.
# Screenshots and logs of the last run stay in WINDOWS_BUILD_DIR/wine-check.
#
# usage: run.sh WINDOWS_BUILD_DIR LINUX_WRITE_PCM
set -euo pipefail

started=$SECONDS
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
win=$(cd "$1" && pwd)
linux_write_pcm=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
wave_exe=$win/wave.exe
write_pcm_exe=$win/tests/write_pcm.exe
reference_exe=$win/tests/notice_reference.exe
export_exe=$win/tools/wave-export.exe
for f in "$wave_exe" "$write_pcm_exe" "$reference_exe" "$export_exe" "$linux_write_pcm"; do
  [ -f "$f" ] || { echo "missing: $f" >&2; exit 1; }
done

keep=$win/wine-check
rm -rf "$keep"
mkdir -p "$keep"
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*" >&2; }

# A prefix and a home of our own: nothing of the user's Wine, sound or locale
# set-up takes part. Sound goes to ALSA's null device, so that the device
# opens on a machine without a sound card, and stays quiet on one with.
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE DISPLAY WAYLAND_DISPLAY FONTCONFIG_FILE
mkdir -p "$HOME" "$work/locale"
printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
# A Japanese locale makes 932 Wine's ANSI code page. localedef exits 1 when
# it only warns.
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" || [ $? -eq 1 ]
export LOCPATH=$work/locale LANG=ja_JP.UTF-8
# Wine keeps every font it has once seen in the prefix's registry and finds
# it there from then on. So that the notice can also be drawn without a
# Japanese font, Wine is shown every font but the Japanese ones (links in a
# folder of their own) until that is done.
mkdir -p "$work/fonts-but-japanese"
n=0
while read -r font; do
  n=$((n + 1))
  ln -s "$font" "$work/fonts-but-japanese/$n-$(basename "$font")"
done < <(comm -23 <(fc-list : file | sed 's/: *$//' | sort -u) \
  <(fc-list ':lang=ja' file | sed 's/: *$//' | sort -u))
cat >"$work/no-japanese-font.conf" <<END
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts-but-japanese</dir>
  <cachedir>$work/fontconfig-cache</cachedir>
</fontconfig>
END
export FONTCONFIG_FILE=$work/no-japanese-font.conf

echo "== Wine prefix" >&2
timeout 120 wineboot -i >"$keep/wineboot.log" 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >>"$keep/wineboot.log" 2>&1
timeout 60 wineserver -w

expected_lines=$'SND_UNIT_NUM = 1440\nRender Track ch[2]\nRender Track ch[2]\nRender Track ch[2]\nRender Track ch[3]\nRender Track ch[1]\nRender Track ch[10]\nRender Track ch[11]'

# Checks that a redirected stdout holds exactly the eight lines, each ended
# by CR LF.
check_stdout() { # file what
  if [ "$(tr -d '\r' <"$1")" != "$expected_lines" ] || [ "$(grep -c $'\r$' "$1")" -ne 8 ] \
    || [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" != "0d0a" ]; then
    fail "$2: stdout is not the eight lines (see $1)"
    return 1
  fi
}

echo "== the same PCM as the Linux build" >&2
"$linux_write_pcm" "$work/linux.pcm" >/dev/null
rc=0
(cd "$work" && timeout 120 wine "$write_pcm_exe" windows.pcm >/dev/null 2>"$keep/write_pcm.err") || rc=$?
[ "$rc" -eq 0 ] || fail "write_pcm.exe: exit code $rc (see $keep/write_pcm.err)"
if cmp -s "$work/linux.pcm" "$work/windows.pcm"; then
  pass "write_pcm.exe wrote the Linux build's $(stat -c %s "$work/windows.pcm") bytes"
else
  fail "the Windows PCM differs from the Linux PCM"
  stat -c "  %n: %s bytes" "$work/linux.pcm" "$work/windows.pcm" >&2 || true
  echo "differing bytes: $(cmp -l "$work/linux.pcm" "$work/windows.pcm" 2>/dev/null | wc -l)" >&2
  cmp -l "$work/linux.pcm" "$work/windows.pcm" 2>/dev/null | head -10 | awk '{
    s = int(($1 - 1) / 2); printf "  byte %d: sample %d, frame %d (%.3f s), %s\n",
      $1 - 1, s, int(s / 2), int(s / 2) / 22050, (s % 2 ? "right" : "left") }' >&2
fi

echo "== wave-export.exe" >&2
# Runs wave-export.exe in a folder of its own with the given arguments; its
# exit code goes to export_rc, its standard error to $keep/export.err.
run_export() { # folder arguments...
  local folder=$1
  shift
  export_rc=0
  (cd "$folder" && timeout 120 wine "$export_exe" "$@" 2>"$keep/export.err") || export_rc=$?
}
pcm_of() { tail -c +45 "$1" | cmp -s - "$work/linux.pcm"; }
mkdir -p "$work/export"
run_export "$work/export" --version >"$work/export/version"
if [ "$export_rc" -eq 0 ] && [ "$(tr -d '\r' <"$work/export/version")" = "wave-export $(sed -n 's/^project(wave VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ]; then
  pass "wave-export.exe --version: $(tr -d '\r' <"$work/export/version")"
else
  fail "wave-export.exe --version: exit code $export_rc, '$(cat "$work/export/version")'"
fi
run_export "$work/export" - >"$work/stream.wav"
if [ "$export_rc" -eq 0 ] && pcm_of "$work/stream.wav" && [ "$(stat -c %s "$work/stream.wav")" -eq $((44 + 15876000)) ]; then
  pass "wave-export.exe - streams a WAV of the Linux build's PCM"
else
  fail "wave-export.exe -: exit code $export_rc, not a WAV of the Linux PCM (see $keep/export.err)"
fi
echo "an older file" >"$work/export/piece.wav"
run_export "$work/export" piece.wav
if [ "$export_rc" -eq 0 ] && cmp -s "$work/export/piece.wav" "$work/stream.wav" && [ "$(ls -A "$work/export")" = "$(printf 'piece.wav\nversion')" ]; then
  pass "wave-export.exe piece.wav replaced the older file with the same WAV, nothing else left"
else
  fail "wave-export.exe piece.wav: exit code $export_rc, files: $(ls -A "$work/export" | tr '\n' ' ')"
fi
song=first-steps.toml
run_export "$work/export" --song "$(winepath -w "$root/songs/$song")" song.wav
# The song's title stands in a LIST chunk between the format and the data.
data=36
if [ "$(dd if="$work/export/song.wav" bs=1 skip=36 count=4 status=none 2>/dev/null)" = LIST ]; then
  data=$((36 + 8 + $(od -An -tu4 -j40 -N4 "$work/export/song.wav" | tr -d ' ')))
fi
digest=$(tail -c +$((data + 9)) "$work/export/song.wav" 2>/dev/null | sha256sum | cut -d' ' -f1)
if [ "$export_rc" -eq 0 ] && [ "$digest" = "$(awk -v song="$song" '$1 == song { print $2 }' "$root/tests/support/song_digests.txt")" ]; then
  pass "wave-export.exe --song $song: the pinned PCM digest"
else
  fail "wave-export.exe --song $song: exit code $export_rc, PCM digest $digest"
fi
# A song whose name would do for a WAV, given by two names.
cp "$root/songs/$song" "$work/export/song.wav"
run_export "$work/export" --song song.wav '.\song.wav'
if [ "$export_rc" -eq 2 ] && grep -q "is the song file" "$keep/export.err" && cmp -s "$work/export/song.wav" "$root/songs/$song"; then
  pass "wave-export.exe refuses the song file as its OUTPUT, exit code 2, the song kept"
else
  fail "wave-export.exe with the song as OUTPUT: exit code $export_rc, $(head -1 "$keep/export.err")"
fi
rm -rf "$work/export" && mkdir -p "$work/export"
run_export "$work/export" piece.flac
if [ "$export_rc" -eq 2 ] && grep -q "^wave-export: FLAC is not available in this build" "$keep/export.err" && [ -z "$(ls -A "$work/export")" ]; then
  pass "wave-export.exe piece.flac: refused with exit code 2, no file"
else
  fail "wave-export.exe piece.flac: exit code $export_rc, $(head -1 "$keep/export.err"), files: $(ls -A "$work/export")"
fi
run_export "$work/export" 'no-such-folder\piece.wav'
if [ "$export_rc" -eq 1 ] && grep -q "^wave-export: cannot create a file in 'no-such-folder'" "$keep/export.err" && [ -z "$(ls -A "$work/export")" ]; then
  pass "wave-export.exe into a missing folder: exit code 1, no file"
else
  fail "wave-export.exe into a missing folder: exit code $export_rc, $(head -1 "$keep/export.err")"
fi
# Ctrl-C while it renders: Wine hands the SIGINT to the program as the
# console's Ctrl-C; the C runtime ends it by the signal (exit code 3). The
# song is long enough (twelve full tracks of channel 1's three sines a
# frame, seconds of work) that the render is still going when the signal
# comes, however fast the machine.
long_song=$work/long.toml
for _ in $(seq 12); do
  printf '[[render]]\nchannel = 1\nmix = 0.01\nleft = 1\nright = 1\nsteps = "n60%s"\n' \
    "$(printf ' -%.0s' $(seq 1439))"
done >"$long_song"
(cd "$work/export" && exec wine "$export_exe" --song "$(winepath -w "$long_song")" piece.wav 2>"$keep/export.err") &
export_pid=$!
for _ in $(seq 500); do
  [ -n "$(ls -A "$work/export")" ] && break
  sleep 0.02
done
hidden=$(ls -A "$work/export")
kill -INT "$export_pid"
export_rc=0
wait "$export_pid" || export_rc=$?
if [[ $hidden == .piece.wav.?????? ]] && [ "$export_rc" -eq 3 ] && [ -z "$(ls -A "$work/export")" ]; then
  pass "wave-export.exe ended by Ctrl-C during the render removed its $hidden"
else
  fail "wave-export.exe and Ctrl-C: exit code $export_rc, the file was '$hidden', now: $(ls -A "$work/export")"
fi

echo "== no display: the notice returns at once" >&2
rc=0
WINEDEBUG=-all,trace+winmm timeout 60 wine "$wave_exe" >"$keep/headless.out" 2>"$keep/headless.err" </dev/null || rc=$?
if [ "$rc" -eq 0 ]; then pass "exit code 0 without a display"; else fail "exit code $rc without a display"; fi
check_stdout "$keep/headless.out" "no display" && pass "stdout without a display"
# The trace shows what the system was handed: a real handle from the open
# (so the device is there), the whole block, and the stop before the close.
handle=$(sed -n 's/.*trace:winmm:waveOutPrepareHeader (\([0-9A-Fa-f]*\), [0-9A-Fa-f]*, 48)$/\1/p' "$keep/headless.err" | head -1)
calls=$(grep -o "trace:winmm:waveOut[A-Za-z]* (${handle:-none}[,)]" "$keep/headless.err" \
  | sed 's/.*:\(waveOut[A-Za-z]*\) .*/\1/' | tr '\n' ' ') || true
if [ -z "$handle" ] || [ -z "${handle//0/}" ]; then
  fail "waveOutOpen stored no handle (see $keep/headless.err)"
elif [ "$calls" != "waveOutPrepareHeader waveOutWrite waveOutReset waveOutClose " ] \
  || ! grep -q 'trace:winmm:waveOutWrite dwBufferLength: 15876000$' "$keep/headless.err"; then
  fail "device calls on handle $handle: $calls(see $keep/headless.err)"
else
  pass "device $handle: prepared, written (15876000 bytes), reset, closed"
fi

echo "== a virtual display" >&2
# Wine's session outlives the last program by a few seconds, and one begun
# without a display keeps none: let it end first.
timeout 60 wineserver -w
# -noreset: a program that connects while the server resets after its last
# client has left would find no display.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$keep/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { fail "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

notice_pid=
notice_rc=
# Starts a program whose notice is to appear; its stdout goes to
# $keep/NAME.out.
start_notice() { # name exe
  timeout 120 wine "$2" >"$keep/$1.out" 2>"$keep/$1.err" </dev/null &
  notice_pid=$!
}
# Prints the id of the visible window named "Wave" once it is there.
wait_for_notice() {
  local id
  for _ in $(seq 120); do
    id=$(xdotool search --onlyvisible --name '^Wave$' 2>/dev/null | head -1) || true
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$notice_pid" 2>/dev/null || return 1
    sleep 0.25
  done
  return 1
}
# Captures the window into NAME.ppm (for comparing) and NAME.png (for
# looking), once two captures in a row agree: the box is fully drawn.
capture() { # id name
  local previous=$work/$2.previous.ppm
  import -window "$1" "ppm:$previous" || return 1
  for _ in $(seq 40); do
    sleep 0.25
    import -window "$1" "ppm:$work/$2.ppm" || return 1
    cmp -s "$previous" "$work/$2.ppm" && break
    cp "$work/$2.ppm" "$previous"
  done
  import -window "$1" "png:$keep/$2.png"
}
# Presses Return and waits for the program to end; its exit code goes to
# notice_rc (124 when the notice stayed and the timeout ended it).
press_return() {
  notice_rc=0
  xdotool key Return
  wait "$notice_pid" || notice_rc=$?
}
stop_notice() {
  kill "$notice_pid" 2>/dev/null || true
  wait "$notice_pid" || true
}

# Shows the reference text, captures it as NAME and closes it with Return.
capture_reference() { # name
  start_notice "$1" "$reference_exe"
  if id=$(wait_for_notice); then
    capture "$id" "$1" || fail "$1: the notice could not be captured"
    press_return
    [ "$notice_rc" -eq 0 ] || fail "$1: exit code $notice_rc after Return"
  else
    fail "$1: no window named \"Wave\" appeared (see $keep/$1.err)"
    stop_notice
  fi
}

capture_reference reference-without-font
unset FONTCONFIG_FILE

start_notice wave "$wave_exe"
if id=$(wait_for_notice); then
  pass "a window named \"Wave\" appeared ($id)"
  # The program waits in the notice: the lines must have reached the file
  # before it, not at the exit.
  check_stdout "$keep/wave.out" "while the notice waits" && pass "stdout holds the eight lines while the notice waits"
  capture "$id" notice || fail "the notice could not be captured"
  press_return
  if [ "$notice_rc" -eq 0 ]; then pass "Return closed the notice, exit code 0"; else fail "exit code $notice_rc after Return"; fi
  check_stdout "$keep/wave.out" "after the notice" && pass "stdout after the notice"
else
  fail "no window named \"Wave\" appeared (see $keep/wave.err)"
  stop_notice
fi

echo "== the Japanese text" >&2
# The program's code page 932 bytes against the same text shown from Unicode,
# and that text against its look without a Japanese font.
capture_reference reference
if [ ! -s "$work/notice.ppm" ] || [ ! -s "$work/reference.ppm" ] || [ ! -s "$work/reference-without-font.ppm" ]; then
  fail "the Japanese text cannot be checked without the three captures (see $keep)"
elif ! cmp -s "$work/notice.ppm" "$work/reference.ppm"; then
  fail "the notice does not show the Japanese text (compare $keep/notice.png with $keep/reference.png)"
elif cmp -s "$work/reference.ppm" "$work/reference-without-font.ppm"; then
  fail "the text looks the same without a Japanese font, so no Japanese glyphs are drawn (see $keep/notice.png)"
else
  pass "the notice shows the Japanese text, pixel for pixel as from Unicode ($keep/notice.png)"
fi

echo "Windows checks: $failures failed, $((SECONDS - started)) s" >&2
[ "$failures" -eq 0 ]
