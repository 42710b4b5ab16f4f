#!/usr/bin/env bash
# Speaks each cue of a SubRip file with espeak-ng at the cue's start and mixes the voices with
# sox into one mono WAV file of the given length: the sample movie's soundtrack, made at build
# time so that no audio sits in the repository.
# usage: speak_cues.sh ESPEAK SOX SRT SECONDS OUT.wav
set -euo pipefail
espeak=$1 sox=$2 srt=$3 seconds=$4 out=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per cue: its start in seconds, a tab, its text without markup.
tr -d '\r' <"$srt" | awk '
  /-->/ { split($1, t, /[:,]/); start = t[1] * 3600 + t[2] * 60 + t[3] + t[4] / 1000; text = ""; next }
  /^[0-9]+$/ && text == "" { next }
  /^$/ { if (text != "") printf "%.3f\t%s\n", start, text; text = ""; next }
  { gsub(/<[^>]*>/, ""); text = (text == "" ? $0 : text " " $0) }
  END { if (text != "") printf "%.3f\t%s\n", start, text }' >"$work/cues"

inputs=()
n=0
while IFS=$'\t' read -r start text; do
  n=$((n + 1))
  # The text goes to espeak-ng on its standard input, never through a shell.
  printf '%s\n' "$text" | "$espeak" -v en -s 170 -w "$work/$n.wav"
  "$sox" -q -V1 "$work/$n.wav" -r 48000 "$work/$n.pad.wav" pad "$start"
  inputs+=(-v 1 "$work/$n.pad.wav")
done <"$work/cues"
"$sox" -q -V1 -m "${inputs[@]}" -r 48000 -c 1 -b 16 "$work/mix.wav" pad 0 "$seconds" trim 0 "$seconds"
mv "$work/mix.wav" "$out"
