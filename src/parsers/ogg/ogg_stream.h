// One logical stream of an Ogg file: what its identification packet says,
// its header packets (comments, and for Vorbis the modes that give every
// audio packet's length), and where it starts and ends in time.
//
// A granule position counts samples for the audio codecs (at 48 kHz for
// Opus) and frames for Theora (the last keyframe's number shifted left,
// plus the frames since it). A stream's start is the granule position of
// its first page that completes an audio or video packet, less what the
// packets completed by then hold; its end is the granule position of its
// last page. Positions before 0 are trimmed: a stream never starts before 0.
#ifndef KLARVO_PARSERS_OGG_OGG_STREAM_H
#define KLARVO_PARSERS_OGG_OGG_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/property_store.h"
#include "parsers/codecs/vorbis_comment.h"
#include "parsers/codecs/vorbis_setup.h"
#include "parsers/codecs/xiph_headers.h"
#include "parsers/ogg/ogg_page.h"

namespace klarvo {

enum class OggCodec { kUnknown, kVorbis, kOpus, kFlac, kSpeex, kTheora, kKate, kSkeleton };
enum class OggStreamKind { kOther, kAudio, kVideo, kSubtitle };

// Bytes of a comment packet read at most (one with an embedded picture can
// be far longer; the tags it holds come first as a rule). The comments are
// read as the packet's pages arrive, keeping only the values stored, and
// the pages that hold nothing kept (the middle of a picture or of long
// lyrics) are passed over by their lacing values.
constexpr size_t kMaxOggHeaderPacketBytes = 1024 * 1024;
// Bytes of a Vorbis setup packet kept at most: its modes tell every audio
// packet's length, and they come last, so the packet is held whole. Setups
// take a few KiB; past this bound the modes are not read, and the stream's
// start is taken as 0, as for a stream whose packet lengths are unknown.
constexpr size_t kMaxVorbisSetupBytes = 64 * 1024;
// A comment block on one page is kept as its bytes up to this size, and
// read as a stream beyond it.
constexpr size_t kMaxWholeCommentBytes = 16 * 1024;

struct OggStreamFormat {
  OggCodec codec = OggCodec::kUnknown;
  // Audio: the rate the granule position counts at, and what is reported.
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;     // FLAC only: the others do not keep samples
  uint32_t nominalBitrate = 0;    // bits per second, 0 when the header gives none
  uint16_t preSkip = 0;           // Opus: samples to drop at the start
  uint32_t vorbisBlockSize0 = 0;  // Vorbis short and long blocks
  uint32_t vorbisBlockSize1 = 0;
  uint32_t speexSamplesPerPacket = 0;
  codecs::TheoraIdentification theora;
  // Header packets, the identification packet included; 0 when the stream
  // does not say (FLAC with an unknown count: headers until the first
  // frame).
  uint32_t headerPackets = 0;
};

// What the first packet of a logical stream identifies.
OggStreamFormat IdentifyOggStream(const uint8_t* packet, size_t size);

OggStreamKind KindOf(OggCodec codec);

class OggStream {
 public:
  OggStream(uint32_t serial, const OggStreamFormat& format);

  uint32_t serial() const { return serial_; }
  const OggStreamFormat& format() const { return format_; }
  OggStreamKind kind() const { return KindOf(format_.codec); }

  // Whether the next page, with these lacing values, has bytes the stream
  // keeps: not once the stream is settled, nor when every segment
  // continues a packet whose kept part is full already (the middle of a
  // long comment packet).
  bool NeedsBody(const OggPageHeader& header, const uint8_t* lacing) const;
  // Feeds the stream's next page, its beginning-of-stream page first. The
  // body may be null when NeedsBody said no.
  void AddPage(const OggPage& page);
  // True once the headers are read and the start is known, or when no
  // further page can teach either (a lost page, the last page, or a codec
  // whose packets are not followed).
  bool Settled() const;
  // Records the granule position of a page near the end of the stream;
  // the last one noted is the end.
  void NoteEnd(int64_t granule);

  // Playing time from the start to the end noted, in milliseconds; nothing
  // when the end or the rate is unknown, or the end lies before the start.
  std::optional<uint64_t> DurationMs() const;
  // Theora: the frames from the start to the end noted.
  std::optional<uint64_t> FrameCount() const;

  // Stores the tags of the stream's comment header (and, for FLAC, a
  // cover picture block), keeping those already stored; the comments
  // kept go then.
  void StoreTags(PropertyStore* store);
  // The stream's comments are not kept (a later link's, which the file's
  // tags do not come from).
  void IgnoreTags() { keeps_tags_ = false; }
  // The store the tags go to: a long comment block keeps no value for a
  // tag it holds already.
  void SetTagStore(const PropertyStore* store) { tag_store_ = store; }
  // Whether the stream's comments can change no more: its headers are
  // done, or no further page is read for it.
  bool TagsFinal() const { return headers_done_ || Settled(); }

 private:
  bool Followed() const;
  // Whether packet index, whose first byte is first_byte (null for an
  // empty packet), is a header packet.
  bool IsHeaderPacket(size_t index, const uint8_t* first_byte) const;
  // Whether header packet index (null when empty) is the last one.
  bool EndsHeaders(size_t index, const uint8_t* packet) const;
  // What is kept of a packet: nothing (the identification packet, read
  // from its page already), its first bytes, all of it up to a bound (a
  // Vorbis setup), or its first bytes with its comment block read as it
  // arrives.
  enum class PacketRole { kNone, kPrefix, kWhole, kComments };
  // The role of the next packet, which starts with the length bytes at
  // bytes, and the bytes kept of it at most; for comments, where its block
  // begins and ends (at most) in the packet.
  PacketRole RoleOf(const uint8_t* bytes, size_t length, size_t* limit, size_t* block_begin,
                    size_t* block_end) const;
  // Bytes kept at most of a packet that begins and ends on one page, of
  // length bytes at bytes.
  size_t LimitOf(const uint8_t* bytes, size_t length) const;
  // Starts joining the packet that begins with the length bytes at bytes.
  void StartPacket(const uint8_t* bytes, size_t length, size_t page_left);
  // Adds length bytes to the packet being joined, keeping what it needs;
  // page_left bytes of the page's body are left from bytes on. bytes is
  // null when the page's body was not read: NeedsBody said none is kept.
  void Append(const uint8_t* bytes, size_t length, size_t page_left);
  // The part of the next length bytes of the packet being joined that falls
  // in its comment block: its offset among them, and its size.
  size_t BlockPart(size_t length, size_t* offset) const;
  // Reads or counts the packet just completed, of size bytes of which the
  // first kept are at packet; true for an audio or video packet. streamed
  // holds its comment block when it was read as it arrived.
  bool CompletePacket(const uint8_t* packet, size_t kept, size_t size,
                      codecs::VorbisCommentReader* streamed);
  void ReadHeaderPacket(size_t index, const uint8_t* packet, size_t kept, size_t size,
                        codecs::VorbisCommentReader* streamed);
  // Whether the stream has a comment block with any byte.
  bool HasComments() const;
  // Takes a comment block: the one streamed, else the size bytes at block.
  void TakeComments(codecs::VorbisCommentReader* streamed, const uint8_t* block, size_t size);
  void CountDataPacket(const uint8_t* packet, size_t kept);
  // The units (samples or frames) a granule position stands for.
  std::optional<uint64_t> Units(int64_t granule) const;
  std::optional<uint64_t> PlayedUnits() const;

  uint32_t serial_;
  OggStreamFormat format_;

  // The packet being joined: the bytes kept of it and its length so far.
  std::vector<uint8_t> packet_;
  size_t packet_size_ = 0;
  size_t packet_limit_ = 0;
  PacketRole packet_role_ = PacketRole::kPrefix;
  // The comment block of the packet being joined, read as it arrives: it
  // spans the packet's bytes from block_begin_ to block_end_ at most.
  std::unique_ptr<codecs::VorbisCommentReader> block_;
  size_t block_begin_ = 0;
  size_t block_end_ = 0;
  bool packet_open_ = false;
  bool skipping_ = false;  // the rest of a packet whose start was lost
  size_t packets_ = 0;     // packets completed
  std::optional<uint32_t> next_sequence_;

  // The stream's comment block: a short one as its bytes, read when the
  // tags are stored; a longer one (or one that spanned pages) as what its
  // reader kept.
  std::vector<uint8_t> comments_;
  std::unique_ptr<codecs::VorbisCommentReader> read_comments_;
  bool keeps_tags_ = true;
  const PropertyStore* tag_store_ = nullptr;
  bool picture_ = false;
  codecs::VorbisModes modes_;
  bool modes_known_ = false;

  bool headers_done_ = false;
  bool broken_ = false;  // a page was lost before the start was known
  bool ended_ = false;   // the last page was seen
  uint64_t pending_units_ = 0;
  bool pending_known_ = true;
  bool any_data_packet_ = false;
  uint32_t previous_block_ = 0;
  std::optional<uint64_t> start_;
  std::optional<uint64_t> end_;
};

}  // namespace klarvo

#endif
