#!/bin/sh
# Writes the FLAC test files of this directory with Debian 12's ffmpeg 5.1,
# sox 14.4, flac 1.4 and GStreamer 1.22. Run inside tests/data/flac/.
set -eu
F="ffmpeg -hide_banner -loglevel error -nostdin -y -bitexact"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A 16x16 cover picture for the files that embed one.
$F -f lavfi -i color=c=red:s=16x16 -frames:v 1 "$tmp/cover.png"

# ffmpeg: 44.1 kHz stereo 16-bit with every tag it maps and a cover picture.
$F -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.5" -i "$tmp/cover.png" \
  -map 0:a -map 1:v -ac 2 -c:a flac -c:v copy -disposition:v attached_pic \
  -metadata title="FF Title" -metadata artist="FF Artist" -metadata album="FF Album" \
  -metadata genre="Ambient" -metadata date="2019-05-01" -metadata track="3/12" -metadata disc="1/2" \
  -metadata comment="FF comment" -metadata album_artist="FF Album Artist" \
  -metadata composer="FF Composer" -metadata copyright="FF Copyright" \
  ffmpeg_s16_stereo_44100_tags.flac
# ffmpeg: 96 kHz mono 24-bit, no tags of its own (the encoder only).
$F -f lavfi -i "sine=frequency=1000:sample_rate=96000:duration=0.25" -c:a flac \
  -sample_fmt s32 -bits_per_raw_sample 24 ffmpeg_s24_mono_96000.flac

# sox: 8 kHz mono 8-bit, and 22.05 kHz six channels 16-bit.
sox -n -r 8000 -c 1 -b 8 sox_s8_mono_8000.flac synth 0.4 sine 440
sox -n -r 22050 -c 6 -b 16 sox_s16_6ch_22050.flac synth 0.3 sine 440

# flac: tags, a seek table and a picture; one without seek table read from a
# pipe (its stream header cannot be rewritten, so the total stays 0).
sox -n -r 48000 -c 2 -b 16 "$tmp/tone48.wav" synth 0.6 sine 440
flac -s -f --tag=TITLE="Flac Title" --tag=ARTIST="Flac Artist" --tag=ALBUM="Flac Album" \
  --tag=TRACKNUMBER=7 --tag=TRACKTOTAL=9 --tag=DATE=2021 --tag=DESCRIPTION="Flac description" \
  --picture="$tmp/cover.png" -o flac_s16_stereo_48000_tags.flac "$tmp/tone48.wav"
sox "$tmp/tone48.wav" -t raw - | flac -s -f --no-seektable --force-raw-format --endian=little \
  --sign=signed --channels=2 --bps=16 --sample-rate=48000 -c - > flac_pipe_no_total.flac

# GStreamer: flacenc with injected tags.
gst-launch-1.0 -q audiotestsrc num-buffers=10 samplesperbuffer=1600 \
  ! audio/x-raw,rate=32000,channels=2,format=S16LE ! taginject \
  'tags="title=\"Gst Title\",artist=\"Gst Artist\",album=\"Gst Album\",genre=\"Gst Genre\""' \
  ! flacenc ! filesink location=gst_s16_stereo_32000_tags.flac
# GStreamer: an ID3v2 tag in front of the FLAC stream.
gst-launch-1.0 -q audiotestsrc num-buffers=8 samplesperbuffer=1102 \
  ! audio/x-raw,rate=44100,channels=1,format=S16LE ! taginject 'tags="title=\"Id3 Title\""' \
  ! flacenc ! id3v2mux ! filesink location=gst_id3v2_mono_44100.flac

# A 20 KB cover and 20 000 characters of lyrics before the title.
$F -f lavfi -i testsrc=s=400x300 -frames:v 1 -q:v 2 "$tmp/cover.jpg"
sox -n -r 22050 -c 1 -b 16 "$tmp/tone22m.wav" synth 0.4 sine 440
flac -s -f --picture="$tmp/cover.jpg" -o flac_s16_mono_22050_cover_lyrics.flac "$tmp/tone22m.wav"
head -c 20000 /dev/zero | tr '\0' 'L' > "$tmp/lyrics.txt"
metaflac --set-tag-from-file=LYRICS="$tmp/lyrics.txt" --set-tag=TITLE="After Lyrics" \
  flac_s16_mono_22050_cover_lyrics.flac
