#!/bin/sh
# Writes the Matroska and WebM test files of this directory with Debian's
# ffmpeg, GStreamer and mkvtoolnix. Run inside tests/data/matroska; every
# file is rewritten.
set -eu
cd "$(dirname "$0")"

F="ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1"
video="-f lavfi -i testsrc=size=64x48:rate=25"
tone="-f lavfi -i sine=frequency=440:sample_rate=44100"
tone48="-f lavfi -i sine=frequency=440:sample_rate=48000"
tags='-metadata title=Klarvo_Title -metadata artist=Klarvo_Artist -metadata album=Klarvo_Album
  -metadata genre=Ambient -metadata date=2019-05-01 -metadata track=3/12 -metadata comment=Klarvo_Comment
  -metadata album_artist=Klarvo_Band -metadata composer=Klarvo_Composer -metadata copyright=Klarvo_Copyright'

# A cover picture for the attachment files (not kept).
$F -f lavfi -i testsrc=size=32x32 -frames:v 1 cover.png
trap 'rm -f cover.png cover.jpg subs.srt tags.xml' EXIT

# ffmpeg: each video encoder with an audio encoder, 0.4 s.
$F $video $tone -t 0.4 -c:v libx264 -profile:v high -pix_fmt yuv420p -c:a aac -b:a 64k -ac 2 \
  $tags ffmpeg_h264_aac.mkv
$F -f lavfi -i testsrc=size=64x64:rate=24 $tone48 -t 0.4 -c:v libx265 -x265-params log-level=error \
  -pix_fmt yuv420p -c:a ac3 -b:a 96k -ac 2 ffmpeg_h265_ac3.mkv
$F $video $tone -t 0.4 -c:v libvpx -b:v 100k -c:a libvorbis -ac 1 ffmpeg_vp8_vorbis.webm
$F -f lavfi -i testsrc=size=80x60:rate=30000/1001 $tone48 -t 0.4 -c:v libvpx-vp9 -pix_fmt yuv420p -b:v 100k \
  -c:a libopus -b:a 32k -ac 2 ffmpeg_vp9_opus.webm
$F -f lavfi -i testsrc=size=64x48:rate=10 $tone48 -t 0.4 -c:v libaom-av1 -pix_fmt yuv420p -cpu-used 8 -b:v 50k \
  -c:a libopus -b:a 32k ffmpeg_av1_opus.webm
$F -f lavfi -i testsrc=size=64x48:rate=15 $tone -t 0.4 -c:v mpeg4 -q:v 10 -c:a libmp3lame -b:a 64k \
  -aspect 16:9 ffmpeg_mpeg4_mp3.mkv
$F -f lavfi -i testsrc=size=64x48:rate=25 $tone48 -t 0.4 -c:v mpeg2video -c:a mp2 -b:a 64k \
  ffmpeg_mpeg2_mp2.mkv
$F $video -f lavfi -i sine=frequency=440:sample_rate=22050 -t 0.4 -c:v wmv2 -c:a wmav2 -b:a 32k \
  -ac 1 ffmpeg_wmv2_wmav2.mkv
$F $video -t 0.4 -c:v libtheora -pix_fmt yuv420p -q:v 5 ffmpeg_theora.mkv

# Audio only, with tags and an attached cover.
$F $tone -t 0.4 -c:a flac -ac 2 $tags -attach cover.png -metadata:s:t mimetype=image/png \
  ffmpeg_flac_cover.mka
$F $tone48 -t 0.4 -c:a eac3 -b:a 96k -ac 2 ffmpeg_eac3.mka
$F $tone48 -t 0.4 -c:a dca -strict -2 -b:a 384k -ac 2 ffmpeg_dts.mka
$F -f lavfi -i sine=frequency=440:sample_rate=16000 -t 0.4 -c:a pcm_s16le -ac 1 ffmpeg_pcm.mka

# Two audio tracks and a subtitle track.
printf '1\n00:00:00,000 --> 00:00:00,300\nHello\n\n' > subs.srt
$F $video $tone $tone48 -i subs.srt -t 0.4 -map 0:v -map 1:a -map 2:a -map 3:s -c:v libx264 \
  -pix_fmt yuv420p -c:a:0 aac -b:a:0 64k -c:a:1 ac3 -b:a:1 96k -c:s srt ffmpeg_two_audio_subs.mkv
rm -f subs.srt

# Written to a pipe: unknown-size segment and clusters, no cues.
$F $video $tone48 -t 0.4 -c:v libvpx -b:v 100k -c:a libopus -b:a 32k -f webm - > ffmpeg_live.webm

# Cues in front of the clusters.
$F $video $tone -t 0.4 -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 64k -cues_to_front 1 \
  -reserve_index_space 1024 ffmpeg_cues_front.mkv

# GStreamer's muxers.
gst-launch-1.0 -q -e videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=64,height=48,framerate=25/1 \
  ! x264enc ! h264parse ! matroskamux name=m ! filesink location=gst_h264_aac.mkv \
  audiotestsrc num-buffers=10 ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! voaacenc \
  ! aacparse ! m.
gst-launch-1.0 -q -e videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=64,height=48,framerate=25/1 \
  ! vp8enc ! webmmux name=m ! filesink location=gst_vp8_vorbis.webm \
  audiotestsrc num-buffers=10 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! vorbisenc ! m.
gst-launch-1.0 -q -e audiotestsrc num-buffers=10 ! audio/x-raw,rate=48000,channels=2 \
  ! audioconvert ! opusenc \
  ! taginject 'tags="title=\"Gst Title\",artist=\"Gst Artist\",album=\"Gst Album\""' \
  ! matroskamux ! filesink location=gst_opus_tags.mka
gst-launch-1.0 -q -e audiotestsrc num-buffers=10 ! audio/x-raw,rate=44100,channels=2 \
  ! audioconvert ! lamemp3enc ! mpegaudioparse ! matroskamux ! filesink location=gst_mp3.mka

# mkvmerge: remuxed from the ffmpeg files, with a title, global tags and a
# JPEG cover.
cat > tags.xml <<'XML'
<?xml version="1.0"?>
<Tags>
  <Tag><Targets><TargetTypeValue>50</TargetTypeValue></Targets>
    <Simple><Name>TITLE</Name><String>Mkv Album</String></Simple>
    <Simple><Name>ARTIST</Name><String>Mkv Album Artist</String></Simple>
    <Simple><Name>TOTAL_PARTS</Name><String>12</String></Simple>
    <Simple><Name>DATE_RELEASED</Name><String>2020</String></Simple>
  </Tag>
  <Tag><Targets><TargetTypeValue>30</TargetTypeValue></Targets>
    <Simple><Name>TITLE</Name><String>Mkv Song</String></Simple>
    <Simple><Name>ARTIST</Name><String>Mkv Artist</String></Simple>
    <Simple><Name>PART_NUMBER</Name><String>3</String></Simple>
  </Tag>
</Tags>
XML
$F -f lavfi -i testsrc=size=32x32 -frames:v 1 cover.jpg
mkvmerge -q -o mkvmerge_h264_aac.mkv --title "Mkvmerge Title" ffmpeg_h264_aac.mkv
mkvmerge -q -o mkvmerge_vp9_opus.webm --webm ffmpeg_vp9_opus.webm
mkvmerge -q -o mkvmerge_tags_cover.mka --global-tags tags.xml --attachment-mime-type image/jpeg \
  --attach-file cover.jpg -D ffmpeg_h265_ac3.mkv
rm -f cover.jpg

# Long tags, too large to be read whole: ffmpeg with a 12 000-character
# title and a 20 000-character comment; mkvmerge with a 9 000-character
# segment title and a 30 000-character album tag.
long_title=$(python3 -c "print('\u00e9' * 12000)")
long_comment=$(python3 -c "print('C' * 20000)")
$F $tone -t 0.2 -c:a libopus -metadata title="$long_title" -metadata comment="$long_comment" \
  -metadata artist=Klarvo_Artist ffmpeg_long_tags.mka
$F $tone48 -t 0.2 -c:a libopus -map_metadata -1 -fflags +bitexact plain.ogg
python3 -c "print('<?xml version=\"1.0\"?><Tags><Tag><Targets><TargetTypeValue>50</TargetTypeValue>'
  '</Targets><Simple><Name>ALBUM</Name><String>' + 'M' * 30000 + '</String></Simple><Simple>'
  '<Name>ARTIST</Name><String>Mkv Artist</String></Simple></Tag></Tags>')" > tags.xml
mkvmerge -q -o mkvmerge_long_tags.mka --title "$(python3 -c "print('I' * 9000)")" \
  --global-tags tags.xml plain.ogg
rm -f plain.ogg
