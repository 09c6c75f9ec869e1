// The object walk and the File Properties object.
#include <gtest/gtest.h>

#include <map>

#include "parsers/asf/asf_fixtures.h"

namespace klarvo::test {
namespace {

using namespace asf_fixture;

// A video-and-audio header with the given File Properties values.
std::vector<uint8_t> AvFile(uint64_t play_duration, uint32_t preroll, uint32_t flags,
                            const Body& tail = nullptr) {
  return File(
      [&](ByteWriter& w) {
        FileProperties(w, play_duration, preroll, flags);
        VideoStream(w, {});
        AudioStream(w, {});
      },
      tail);
}

TEST(AsfWalkTest, GuidsAreComparedInTheirStoredByteOrder) {
  std::vector<uint8_t> file = AvFile(131000000, 3100, 0);
  // The Header Object identifier as stored: the first three groups
  // little-endian, the last eight bytes in order.
  const uint8_t kStored[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  ASSERT_TRUE(std::equal(kStored, kStored + 16, file.begin()));
  EXPECT_NE(Parse(file), nullptr);

  // The same identifier in its text order is another object: rejected.
  std::vector<uint8_t> text_order = file;
  const uint8_t kTextOrder[8] = {0x75, 0xB2, 0x26, 0x30, 0x66, 0x8E, 0x11, 0xCF};
  std::copy(kTextOrder, kTextOrder + 8, text_order.begin());
  EXPECT_EQ(Parse(text_order), nullptr);

  // A File Properties identifier in text order is an unknown object, passed
  // over by its size: no duration, but the streams after it are still read.
  std::vector<uint8_t> props_text_order = file;
  const uint8_t kPropsTextOrder[8] = {0x8C, 0xAB, 0xDC, 0xA1, 0xA9, 0x47, 0x11, 0xCF};
  std::copy(kPropsTextOrder, kPropsTextOrder + 8, props_text_order.begin() + 30);
  auto parser = Parse(props_text_order);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetU32(*parser, KVO_PROP_DURATION), std::nullopt);
  EXPECT_EQ(GetU16(*parser, KVO_PROP_PICTURE_WIDTH), 320);
}

TEST(AsfWalkTest, RejectsDataWithoutTheHeaderObject) {
  EXPECT_EQ(Parse({}), nullptr);
  EXPECT_EQ(Parse(std::vector<uint8_t>(10, 0x30)), nullptr);
  ByteWriter w;
  w.Fourcc("RIFF").U32LE(100).Fourcc("WAVE").Zeros(100);
  EXPECT_EQ(Parse(w.Take()), nullptr);
  // A header with no stream in it.
  EXPECT_EQ(Parse(File([](ByteWriter& h) { FileProperties(h, 131000000, 3100, 2); })), nullptr);
}

TEST(AsfWalkTest, PlayDurationLessPreroll) {
  struct Case {
    uint64_t play_duration;  // 100-ns units
    uint32_t preroll_ms;
    uint64_t expected_ms;
  };
  const Case kCases[] = {
      {131000000, 3100, 10000},
      {131009999, 3100, 10000},  // truncated, not rounded
      {105000000, 0, 10500},
      {31000000, 3100, 0},
      // 5,000,000,000 ms: the 64-bit duration keeps it; property 100 keeps
      // the low 32 bits.
      {50000000000000, 0, 5000000000},
      // A preroll longer than the play duration leaves 0, not a wrapped value.
      {0, 3100, 0},
      {30990000, 3100, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.play_duration);
    auto parser = Parse(AvFile(c.play_duration, c.preroll_ms, 0));
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_DURATION), static_cast<uint32_t>(c.expected_ms));
    EXPECT_EQ(GetI64(*parser, KVO_PROP_VIDEO_DURATION), static_cast<int64_t>(c.expected_ms));
    EXPECT_EQ(GetI64(*parser, KVO_PROP_AUDIO_DURATION), static_cast<int64_t>(c.expected_ms));
  }
}

TEST(AsfWalkTest, SeekableOnlyWithTheFlagAndAnIndexOrAudioAlone) {
  struct Case {
    const char* what;
    bool seekable_flag;
    const Guid* index;  // null: none
    bool audio_only;
    int32_t expected;
  };
  const Case kCases[] = {
      {"simple index, flag", true, &kGuidSimpleIndexObject, false, 1},
      {"index, flag", true, &kGuidIndexObject, false, 1},
      {"simple index, no flag", false, &kGuidSimpleIndexObject, false, 0},
      {"no index, flag", true, nullptr, false, 0},
      {"audio only, no index, no flag", false, nullptr, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto file = File(
        [&](ByteWriter& w) {
          FileProperties(w, 131000000, 3100, c.seekable_flag ? kFlagSeekable : 0);
          if (!c.audio_only) VideoStream(w, {});
          AudioStream(w, {});
        },
        [&](ByteWriter& w) {
          if (c.index) IndexObject(w, *c.index);
        });
    auto parser = Parse(file);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(GetI32(*parser, KVO_PROP_SEEKABLE), c.expected);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_CONTAINER_TYPE),
              c.audio_only ? KVO_CONTAINER_WMA : KVO_CONTAINER_ASF);
  }
}

TEST(AsfWalkTest, TheFirstIndexObjectEndsTheWalk) {
  // A stream after the index is never read.
  auto file = File([](ByteWriter& w) { FileProperties(w, 131000000, 3100, kFlagSeekable); },
                   [](ByteWriter& w) {
                     IndexObject(w, kGuidSimpleIndexObject);
                     AudioStream(w, {});
                   });
  EXPECT_EQ(Parse(file), nullptr);
}

TEST(AsfWalkTest, AnObjectBelowTwentyFourBytesEndsTheWalk) {
  ByteWriter w;
  Header(w, [](ByteWriter& h) {
    FileProperties(h, 131000000, 3100, 0);
    VideoStream(h, {});
    h.GuidLE(kGuidOther).U64LE(20).Zeros(4);
    AudioStream(h, {});
  });
  auto parser = Parse(w.Take());
  ASSERT_NE(parser, nullptr);
  // The video stream before it decides; the audio stream after it is unseen.
  EXPECT_EQ(GetU32(*parser, KVO_PROP_CONTAINER_TYPE), KVO_CONTAINER_ASF);
  EXPECT_EQ(GetI32(*parser, KVO_PROP_HAS_AUDIO), 0);
  EXPECT_EQ(GetString(*parser, KVO_PROP_AUDIO_CODEC_NAME), std::nullopt);
}

TEST(AsfWalkTest, FieldsEndingShortOfAnObjectResumeAtItsDeclaredEnd) {
  // A Content Description object whose 16-bit text lengths wrapped: they say
  // two bytes each, the object holds 600 bytes of text. The walk goes on at
  // the object's declared end, where the audio stream is.
  auto wrapped = Parse(File([](ByteWriter& h) {
    FileProperties(h, 131000000, 3100, 0);
    h.ObjectLE(kGuidContentDescriptionObject, [](ByteWriter& o) {
      o.U16LE(2).U16LE(2).U16LE(0).U16LE(0).U16LE(0);
      o.Utf16LE(std::u16string(300, u'L'));
    });
    AudioStream(h, {});
  }));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(GetString(*wrapped, KVO_PROP_TITLE), u"L");
  EXPECT_EQ(GetString(*wrapped, KVO_PROP_AUTHOR), u"L");
  EXPECT_EQ(GetI32(*wrapped, KVO_PROP_HAS_AUDIO), 1);

  // An audio stream object inside the declared extent of a Content
  // Description object, after its fields: passed over with the object when
  // that extent ends inside the header; read where the fields end when it
  // reaches past the header's declared end, or when the fields run past the
  // object's own declared end.
  // Its fields: five lengths and a one-unit title.
  constexpr uint64_t kFieldsEnd = 24 + 10 + 2;
  struct Case {
    const char* name;
    bool header_ends_inside_object;
    bool object_ends_inside_fields;
    int32_t expected_audio;
  };
  const Case kCases[] = {
      {"extent inside the header", false, false, 0},
      {"extent past the header's end", true, false, 1},
      {"fields past the object's end", false, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ByteWriter w;
    size_t object_at = 0;
    Header(w, [&](ByteWriter& h) {
      FileProperties(h, 131000000, 3100, 0);
      VideoStream(h, {});
      object_at = h.Mark();
      h.ObjectLE(kGuidContentDescriptionObject, [](ByteWriter& o) {
        o.U16LE(2).U16LE(0).U16LE(0).U16LE(0).U16LE(0).Utf16LE(u"T");
        AudioStream(o, {});
      });
    });
    std::vector<uint8_t> file = w.Take();
    auto store_u64 = [&](size_t at, uint64_t v) {
      for (int i = 0; i < 8; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The header ends with the object.
    if (c.header_ends_inside_object) store_u64(16, file.size() - 1);
    if (c.object_ends_inside_fields) store_u64(object_at + 16, kFieldsEnd - 1);
    auto parser = Parse(file);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(GetString(*parser, KVO_PROP_TITLE), u"T");
    EXPECT_EQ(GetI32(*parser, KVO_PROP_HAS_AUDIO), c.expected_audio);
  }
}

TEST(AsfWalkTest, ZeroIdentifierAndUnreadableEndsStopTheWalk) {
  // Sixteen zero bytes, then a stream that is never read.
  ByteWriter zero;
  Header(zero, [](ByteWriter& h) {
    VideoStream(h, {});
    h.Zeros(16).U64LE(200);
    AudioStream(h, {});
  });
  auto parser = Parse(zero.Take());
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetI32(*parser, KVO_PROP_HAS_AUDIO), 0);

  // The file ends right after a known object, or inside an identifier, or
  // inside the size of an unknown object.
  ByteWriter w;
  Header(w, [](ByteWriter& h) { AudioStream(h, {}); });
  std::vector<uint8_t> bytes = w.Take();
  for (size_t extra : {0, 7, 16, 20}) {
    SCOPED_TRACE(extra);
    std::vector<uint8_t> cut = bytes;
    ByteWriter tail;
    tail.GuidLE(kGuidOther).U64LE(1000);
    cut.insert(cut.end(), tail.Data().begin(), tail.Data().begin() + extra);
    auto p = Parse(cut);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetU32(*p, KVO_PROP_CONTAINER_TYPE), KVO_CONTAINER_WMA);
  }
}

// A source of a given size that holds a few byte runs at chosen offsets and
// zeros everywhere else: a file larger than 4 GiB without the memory.
class SparseSource final : public ByteSource {
 public:
  void Put(uint64_t offset, const std::vector<uint8_t>& bytes) {
    runs_[offset] = bytes;
    size_ = std::max(size_, offset + bytes.size());
  }
  uint64_t GetSize() override { return size_; }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    *count = 0;
    if (position_ >= size_ || size == 0) return 0;
    uint64_t take = std::min<uint64_t>(size, size_ - position_);
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint64_t i = 0; i < take; ++i) out[i] = At(position_ + i);
    position_ += take;
    *count = static_cast<uint32_t>(take);
    return 1;
  }
  int32_t Seek(int64_t distance, int32_t whence) override {
    uint64_t base = whence == 0 ? 0 : whence == 1 ? position_ : size_;
    if (distance < 0 && static_cast<uint64_t>(-distance) > base) return 0;
    position_ = base + static_cast<uint64_t>(distance);
    return 1;
  }

 private:
  uint8_t At(uint64_t offset) const {
    auto it = runs_.upper_bound(offset);
    if (it == runs_.begin()) return 0;
    --it;
    return offset - it->first < it->second.size() ? it->second[offset - it->first] : 0;
  }
  std::map<uint64_t, std::vector<uint8_t>> runs_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

TEST(AsfWalkTest, DataObjectLargerThanFourGibIsSkippedByItsWholeSize) {
  constexpr uint64_t kDataSize = (uint64_t{5} << 32) + 1234;  // 20 GiB and a bit
  ByteWriter w;
  Header(w, [](ByteWriter& h) {
    FileProperties(h, 131000000, 3100, kFlagSeekable);
    VideoStream(h, {});
  });
  uint64_t data_at = w.Size();
  w.GuidLE(kGuidDataObject).U64LE(kDataSize);
  ByteWriter index;
  IndexObject(index, kGuidSimpleIndexObject);

  SparseSource source;
  source.Put(0, w.Take());
  // A Simple Index Object where the whole size leads, and a video stream
  // where the low 32 bits of the size would lead.
  source.Put(data_at + kDataSize, index.Take());
  ByteWriter decoy;
  AudioStream(decoy, {});
  source.Put(data_at + (kDataSize & 0xFFFFFFFF), decoy.Take());

  ByteReader reader(&source);
  PropertyStore store;
  AsfParser parser(&reader, &store, 0);
  ASSERT_EQ(parser.Parse(), kOk);
  EXPECT_EQ(GetI32(store, KVO_PROP_SEEKABLE), 1);
  EXPECT_EQ(GetI32(store, KVO_PROP_HAS_AUDIO), 0);
}

TEST(AsfWalkTest, SizesThatPointBackwardsEndTheWalk) {
  // A Stream Properties object of another type whose size (0) would send
  // the reader back to its own start, and an unknown object whose 64-bit
  // size is negative as a distance: both end the walk at once.
  for (uint64_t bad_size : {uint64_t{0}, ~uint64_t{0}}) {
    SCOPED_TRACE(bad_size);
    ByteWriter w;
    Header(w, [&](ByteWriter& h) {
      VideoStream(h, {});
      if (bad_size == 0) {
        h.GuidLE(kGuidStreamPropertiesObject).U64LE(0).GuidLE(kGuidCommandMedia);
      } else {
        h.GuidLE(kGuidOther).U64LE(bad_size);
      }
      AudioStream(h, {});
    });
    std::vector<uint8_t> bytes = w.Take();
    VectorSource source(bytes);
    ByteReader reader(&source);
    PropertyStore store;
    AsfParser parser(&reader, &store, 0);
    ASSERT_EQ(parser.Parse(), kOk);
    EXPECT_EQ(GetU32(store, KVO_PROP_CONTAINER_TYPE), KVO_CONTAINER_ASF);
    EXPECT_LT(source.reads, 2 * bytes.size());
  }
}

TEST(AsfWalkTest, StreamFlagsDefaultsAndTheFinalContainerType) {
  // A file with video alone and no index: no audio, not seekable, stored
  // as such rather than left out.
  auto video_only = Parse(File([](ByteWriter& w) {
    FileProperties(w, 131000000, 3100, 2);
    VideoStream(w, {});
  }));
  ASSERT_NE(video_only, nullptr);
  EXPECT_EQ(GetI32(*video_only, KVO_PROP_SEEKABLE), 0);
  EXPECT_EQ(GetI32(*video_only, KVO_PROP_HAS_VIDEO), 1);
  EXPECT_EQ(GetI32(*video_only, KVO_PROP_HAS_AUDIO), 0);
  EXPECT_EQ(GetI64(*video_only, KVO_PROP_VIDEO_DURATION), 10000);
  EXPECT_EQ(GetI64(*video_only, KVO_PROP_AUDIO_DURATION), std::nullopt);

  // A stream's duration is the play duration known when the stream is
  // declared: a File Properties object after it changes the file's alone.
  auto late_properties = Parse(File([](ByteWriter& w) {
    FileProperties(w, 131000000, 3100, 0);
    AudioStream(w, {});
    FileProperties(w, 231000000, 3100, 0);
  }));
  ASSERT_NE(late_properties, nullptr);
  EXPECT_EQ(GetI64(*late_properties, KVO_PROP_AUDIO_DURATION), 10000);
  EXPECT_EQ(GetU32(*late_properties, KVO_PROP_DURATION), 20000u);

  // A hint of WMA on a file with video ends as 258.
  auto parser = Parse(AvFile(131000000, 3100, 0), KVO_CONTAINER_WMA);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetU32(*parser, KVO_PROP_CONTAINER_TYPE), KVO_CONTAINER_ASF);
  EXPECT_EQ(GetI32(*parser, KVO_PROP_HAS_VIDEO), 1);
  EXPECT_EQ(GetI32(*parser, KVO_PROP_HAS_AUDIO), 1);
}

}  // namespace
}  // namespace klarvo::test
