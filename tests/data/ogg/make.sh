#!/bin/sh
# Writes the Ogg test files of this directory with Debian 12's ffmpeg 5.1,
# sox 14.4, vorbis-tools 1.4, opus-tools 0.2 and GStreamer 1.22. Run inside
# tests/data/ogg/.
set -eu
F="ffmpeg -hide_banner -loglevel error -nostdin -y -bitexact"
G="gst-launch-1.0 -q"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tags='-metadata title=FF_Title -metadata artist=FF_Artist -metadata album=FF_Album -metadata genre=Ambient -metadata date=2019 -metadata track=3/12 -metadata comment=FF_comment'

# ffmpeg: Vorbis, Opus (from 48 and 44.1 kHz), FLAC in Ogg, Speex, Theora
# with Vorbis.
$F -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.5" -ac 2 -c:a libvorbis -b:a 96k \
  $tags ffmpeg_vorbis_stereo_44100.ogg
$F -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=0.5" -ac 2 -c:a libopus -b:a 64k \
  $tags ffmpeg_opus_stereo_48000.opus
$F -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.4" -ac 1 -c:a libopus -b:a 32k \
  ffmpeg_opus_mono_44100.opus
$F -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=0.3" -ac 2 -c:a flac -f ogg \
  $tags ffmpeg_flac_stereo_22050.oga
$F -f lavfi -i "sine=frequency=440:sample_rate=16000:duration=0.5" -ac 1 -c:a libspeex \
  $tags ffmpeg_speex_mono_16000.spx
$F -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 0.4 \
  -c:v libtheora -q:v 5 -aspect 16:9 -c:a libvorbis -ac 1 -b:a 64k $tags ffmpeg_theora_vorbis.ogv

# sox: Vorbis, 22.05 kHz mono.
sox -n -r 22050 -c 1 sox_vorbis_mono_22050.ogg synth 0.6 sine 440

# oggenc and opusenc, with tags; opusenc embeds a picture.
sox -n -r 44100 -c 2 -b 16 "$tmp/tone44.wav" synth 0.7 sine 440
oggenc -Q -q 2 -t "Ogg Title" -a "Ogg Artist" -l "Ogg Album" -N 5 -d 2020 -G Rock \
  -c "ALBUMARTIST=Ogg Album Artist" -c "COMPOSER=Ogg Composer" -c "TRACKTOTAL=10" \
  -o oggenc_stereo_44100_tags.ogg "$tmp/tone44.wav"
$F -f lavfi -i color=c=blue:s=16x16 -frames:v 1 "$tmp/cover.png"
opusenc --quiet --bitrate 48 --title "Opus Title" --artist "Opus Artist" --album "Opus Album" \
  --date 2022 --comment "TRACKNUMBER=2/4" --picture "$tmp/cover.png" \
  "$tmp/tone44.wav" opusenc_stereo_44100_picture.opus

# GStreamer: vorbisenc, opusenc, flacenc, speexenc and theoraenc with
# vorbisenc, each through oggmux.
$G audiotestsrc num-buffers=10 samplesperbuffer=2400 ! audio/x-raw,rate=48000,channels=2 \
  ! audioconvert ! taginject 'tags="title=\"Gst Title\",artist=\"Gst Artist\""' ! vorbisenc \
  ! oggmux ! filesink location=gst_vorbis_stereo_48000.ogg
$G audiotestsrc num-buffers=10 samplesperbuffer=960 ! audio/x-raw,rate=48000,channels=1 \
  ! audioconvert ! opusenc ! oggmux ! filesink location=gst_opus_mono_48000.opus
$G audiotestsrc num-buffers=10 samplesperbuffer=1600 ! audio/x-raw,rate=32000,channels=2,format=S16LE \
  ! flacenc ! oggmux ! filesink location=gst_flac_stereo_32000.oga
$G audiotestsrc num-buffers=10 samplesperbuffer=800 ! audio/x-raw,rate=8000,channels=1 \
  ! audioconvert ! speexenc ! oggmux ! filesink location=gst_speex_mono_8000.spx
$G oggmux name=m ! filesink location=gst_theora_vorbis.ogv \
  videotestsrc num-buffers=8 ! video/x-raw,width=80,height=64,framerate=20/1 ! theoraenc ! m. \
  audiotestsrc num-buffers=8 samplesperbuffer=2205 ! audio/x-raw,rate=44100,channels=2 \
  ! audioconvert ! vorbisenc ! m.

# A chained file: two Vorbis streams one after the other.
sox -n -r 32000 -c 1 -b 16 "$tmp/a.wav" synth 0.3 sine 440
sox -n -r 16000 -c 2 -b 16 "$tmp/b.wav" synth 0.2 sine 880
oggenc -Q -t "First Link" -o "$tmp/a.ogg" "$tmp/a.wav"
oggenc -Q -t "Second Link" -o "$tmp/b.ogg" "$tmp/b.wav"
cat "$tmp/a.ogg" "$tmp/b.ogg" > chained_vorbis.ogg

# Covers and lyrics over several pages, with tags after them: opusenc and
# flac (Ogg FLAC, a PICTURE block of its own) embed a 12 KB picture;
# vorbiscomment adds 20 000 characters of lyrics before the title.
$F -f lavfi -i testsrc=s=240x180 -frames:v 1 -q:v 2 "$tmp/cover.jpg"
sox -n -r 48000 -c 1 -b 16 "$tmp/tone48m.wav" synth 0.3 sine 440
opusenc --quiet --bitrate 32 --picture "$tmp/cover.jpg" --title "After Cover" \
  "$tmp/tone48m.wav" opusenc_mono_48000_cover.opus
sox -n -r 44100 -c 1 -b 16 "$tmp/tone44m.wav" synth 0.3 sine 440
flac -s -f --ogg --picture="$tmp/cover.jpg" --tag=TITLE="Ogg Flac Cover" \
  -o flac_ogg_mono_44100_cover.oga "$tmp/tone44m.wav"
sox -n -r 22050 -c 1 -b 16 "$tmp/tone22m.wav" synth 0.4 sine 440
oggenc -Q -q 0 -o vorbiscomment_lyrics.ogg "$tmp/tone22m.wav"
{ printf 'LYRICS='; head -c 20000 /dev/zero | tr '\0' 'L'; printf '\nTITLE=After Lyrics\n'; } \
  > "$tmp/lyrics.txt"
vorbiscomment -a -c "$tmp/lyrics.txt" vorbiscomment_lyrics.ogg
