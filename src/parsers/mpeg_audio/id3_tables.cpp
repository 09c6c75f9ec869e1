#include "parsers/mpeg_audio/id3_tables.h"

#include "model/fourcc.h"
#include "model/property_ids.h"

namespace klarvo {

// Every frame identifier of ID3v2.3. Only the title, artist, genre and album
// frames are reported; the others are known so that a walk can tell them
// from damage, and are stepped over.
const Id3FrameRow Id3FrameTable[kId3FrameRowCount + 1] = {
    {Fourcc("AENC"), 0, u"Encryption", u"Audio encryption", nullptr},
    {Fourcc("APIC"), 0, u"Picture", u"Attached picture", nullptr},
    {Fourcc("COMM"), 0, u"Comment", u"Comments", nullptr},
    {Fourcc("COMR"), 0, u"Commercial", u"Commercial frame", nullptr},
    {Fourcc("ENCR"), 0, u"Encryption method", u"Encryption method registration", nullptr},
    {Fourcc("EQUA"), 0, u"Equalisation", u"Equalization", nullptr},
    {Fourcc("ETCO"), 0, u"Event timing", u"Event timing codes", nullptr},
    {Fourcc("GEOB"), 0, u"Object", u"General encapsulated object", nullptr},
    {Fourcc("GRID"), 0, u"Group", u"Group identification registration", nullptr},
    {Fourcc("IPLS"), 0, u"People", u"Involved people list", nullptr},
    {Fourcc("LINK"), 0, u"Link", u"Linked information", nullptr},
    {Fourcc("MCDI"), 0, u"CD identifier", u"Music CD identifier", nullptr},
    {Fourcc("MLLT"), 0, u"Lookup", u"MPEG location lookup table", nullptr},
    {Fourcc("OWNE"), 0, u"Ownership", u"Ownership frame", nullptr},
    {Fourcc("PRIV"), 0, u"Private", u"Private frame", nullptr},
    {Fourcc("PCNT"), 0, u"Play count", u"Play counter", nullptr},
    {Fourcc("POPM"), 0, u"Popularity", u"Popularimeter", nullptr},
    {Fourcc("POSS"), 0, u"Position", u"Position synchronisation frame", nullptr},
    {Fourcc("RBUF"), 0, u"Buffer", u"Recommended buffer size", nullptr},
    {Fourcc("RVAD"), 0, u"Volume", u"Relative volume adjustment", nullptr},
    {Fourcc("RVRB"), 0, u"Reverb", u"Reverb", nullptr},
    {Fourcc("SYLT"), 0, u"Synced lyrics", u"Synchronized lyric/text", nullptr},
    {Fourcc("SYTC"), 0, u"Synced tempo", u"Synchronized tempo codes", nullptr},
    {Fourcc("TALB"), prop::kAlbum, u"Album", u"Album/Movie/Show title", nullptr},
    {Fourcc("TBPM"), 0, u"BPM", u"BPM (beats per minute)", nullptr},
    {Fourcc("TCOM"), 0, u"Composer", u"Composer", nullptr},
    {Fourcc("TCON"), prop::kGenre, u"Genre", u"Content type", nullptr},
    {Fourcc("TCOP"), 0, u"Copyright", u"Copyright message", nullptr},
    {Fourcc("TDAT"), 0, u"Date", u"Date", nullptr},
    {Fourcc("TDLY"), 0, u"Delay", u"Playlist delay", nullptr},
    {Fourcc("TENC"), 0, u"Encoded by", u"Encoded by", nullptr},
    {Fourcc("TEXT"), 0, u"Lyricist", u"Lyricist/Text writer", nullptr},
    {Fourcc("TFLT"), 0, u"File type", u"File type", nullptr},
    {Fourcc("TIME"), 0, u"Time", u"Time", nullptr},
    {Fourcc("TIT1"), 0, u"Grouping", u"Content group description", nullptr},
    {Fourcc("TIT2"), prop::kTitle, u"Title", u"Title/songname/content description", nullptr},
    {Fourcc("TIT3"), 0, u"Subtitle", u"Subtitle/Description refinement", nullptr},
    {Fourcc("TKEY"), 0, u"Key", u"Initial key", nullptr},
    {Fourcc("TLAN"), 0, u"Language", u"Language(s)", nullptr},
    {Fourcc("TLEN"), 0, u"Length", u"Length", nullptr},
    {Fourcc("TMED"), 0, u"Media", u"Media type", nullptr},
    {Fourcc("TOAL"), 0, u"Original album", u"Original album/movie/show title", nullptr},
    {Fourcc("TOFN"), 0, u"Original file", u"Original filename", nullptr},
    {Fourcc("TOLY"), 0, u"Original lyricist", u"Original lyricist(s)/text writer(s)", nullptr},
    {Fourcc("TOPE"), 0, u"Original artist", u"Original artist(s)/performer(s)", nullptr},
    {Fourcc("TORY"), 0, u"Original year", u"Original release year", nullptr},
    {Fourcc("TOWN"), 0, u"Owner", u"File owner/licensee", nullptr},
    {Fourcc("TPE1"), prop::kAuthor, u"Artist", u"Lead performer(s)/Soloist(s)", nullptr},
    {Fourcc("TPE2"), 0, u"Band", u"Band/orchestra/accompaniment", nullptr},
    {Fourcc("TPE3"), 0, u"Conductor", u"Conductor/performer refinement", nullptr},
    {Fourcc("TPE4"), 0, u"Remixer", u"Interpreted, remixed, or otherwise modified by", nullptr},
    {Fourcc("TPOS"), 0, u"Part", u"Part of a set", nullptr},
    {Fourcc("TPUB"), 0, u"Publisher", u"Publisher", nullptr},
    {Fourcc("TRCK"), 0, u"Track", u"Track number/Position in set", nullptr},
    {Fourcc("TRDA"), 0, u"Recording dates", u"Recording dates", nullptr},
    {Fourcc("TRSN"), 0, u"Station", u"Internet radio station name", nullptr},
    {Fourcc("TRSO"), 0, u"Station owner", u"Internet radio station owner", nullptr},
    {Fourcc("TSIZ"), 0, u"Size", u"Size", nullptr},
    {Fourcc("TSRC"), 0, u"ISRC", u"ISRC (international standard recording code)", nullptr},
    {Fourcc("TSSE"), 0, u"Encoder", u"Software/Hardware and settings used for encoding", nullptr},
    {Fourcc("TYER"), 0, u"Year", u"Year", nullptr},
    {Fourcc("TXXX"), 0, u"User text", u"User defined text information frame", nullptr},
    {Fourcc("UFID"), 0, u"File identifier", u"Unique file identifier", nullptr},
    {Fourcc("USER"), 0, u"Terms of use", u"Terms of use", nullptr},
    {Fourcc("USLT"), 0, u"Lyrics", u"Unsychronized lyric/text transcription", nullptr},
    {Fourcc("WCOM"), 0, u"Commercial URL", u"Commercial information", nullptr},
    {Fourcc("WCOP"), 0, u"Copyright URL", u"Copyright/Legal information", nullptr},
    {Fourcc("WOAF"), 0, u"File URL", u"Official audio file webpage", nullptr},
    {Fourcc("WOAR"), 0, u"Artist URL", u"Official artist/performer webpage", nullptr},
    {Fourcc("WOAS"), 0, u"Source URL", u"Official audio source webpage", nullptr},
    {Fourcc("WORS"), 0, u"Station URL", u"Official internet radio station homepage", nullptr},
    {Fourcc("WPAY"), 0, u"Payment URL", u"Payment", nullptr},
    {Fourcc("WPUB"), 0, u"Publisher URL", u"Publishers official webpage", nullptr},
    {Fourcc("WXXX"), 0, u"User URL", u"User defined URL link frame", nullptr},
    {0, 0, nullptr, nullptr, nullptr},
};

const Id3FrameRow* FindId3Frame(uint32_t identifier) {
  for (const Id3FrameRow* row = Id3FrameTable; row->identifier != 0; ++row) {
    if (row->identifier == identifier) return row;
  }
  return nullptr;
}

// The ID3v1 genres and their customary extensions, spelled as taggers have
// always written them.
const char16_t* const Id3Genres[kId3GenreCount] = {
    u"Blues",                   // 0
    u"Classic Rock",            // 1
    u"Country",                 // 2
    u"Dance",                   // 3
    u"Disco",                   // 4
    u"Funk",                    // 5
    u"Grunge",                  // 6
    u"Hip-Hop",                 // 7
    u"Jazz",                    // 8
    u"Metal",                   // 9
    u"New Age",                 // 10
    u"Oldies",                  // 11
    u"Other",                   // 12
    u"Pop",                     // 13
    u"R&B",                     // 14
    u"Rap",                     // 15
    u"Reggae",                  // 16
    u"Rock",                    // 17
    u"Techno",                  // 18
    u"Industrial",              // 19
    u"Alternative",             // 20
    u"Ska",                     // 21
    u"Death Metal",             // 22
    u"Pranks",                  // 23
    u"Soundtrack",              // 24
    u"Euro-Techno",             // 25
    u"Ambient",                 // 26
    u"Trip-Hop",                // 27
    u"Vocal",                   // 28
    u"Jazz+Funk",               // 29
    u"Fusion",                  // 30
    u"Trance",                  // 31
    u"Classical",               // 32
    u"Instrumental",            // 33
    u"Acid",                    // 34
    u"House",                   // 35
    u"Game",                    // 36
    u"SoundClip",               // 37
    u"Gospel",                  // 38
    u"Noise",                   // 39
    u"Altern Rock",             // 40
    u"Bass",                    // 41
    u"Soul",                    // 42
    u"Punk",                    // 43
    u"Space",                   // 44
    u"Meditative",              // 45
    u"Instrumental Pop",        // 46
    u"Instrumental Rock",       // 47
    u"Ethnic",                  // 48
    u"Gothic",                  // 49
    u"Darkwave",                // 50
    u"Techno-Industrial",       // 51
    u"Electronic",              // 52
    u"Pop-Folk",                // 53
    u"Eurodance",               // 54
    u"Dream",                   // 55
    u"Southern Rock",           // 56
    u"Comedy",                  // 57
    u"Cult",                    // 58
    u"Gangsta",                 // 59
    u"Top40",                   // 60
    u"Christian Rap",           // 61
    u"Pop/Funk",                // 62
    u"Jungle",                  // 63
    u"Native American",         // 64
    u"Cabaret",                 // 65
    u"New Wave",                // 66
    u"Psychadelic",             // 67
    u"Rave",                    // 68
    u"Showtunes",               // 69
    u"Trailer",                 // 70
    u"Lo-Fi",                   // 71
    u"Tribal",                  // 72
    u"Acid Punk",               // 73
    u"Acid Jazz",               // 74
    u"Polka",                   // 75
    u"Retro",                   // 76
    u"Musical",                 // 77
    u"Rock&Roll",               // 78
    u"Hard Rock",               // 79
    u"Folk",                    // 80
    u"Folk-Rock",               // 81
    u"National Folk",           // 82
    u"Swing",                   // 83
    u"Fast Fusion",             // 84
    u"Bebob",                   // 85
    u"Latin",                   // 86
    u"Revival",                 // 87
    u"Celtic",                  // 88
    u"Bluegrass",               // 89
    u"Avantgarde",              // 90
    u"Gothic Rock",             // 91
    u"Progessive Rock",         // 92
    u"Psychedelic Rock",        // 93
    u"Symphonic Rock",          // 94
    u"Slow Rock",               // 95
    u"Big Band",                // 96
    u"Chorus",                  // 97
    u"Easy Listening",          // 98
    u"Acoustic",                // 99
    u"Humour",                  // 100
    u"Speech",                  // 101
    u"Chanson",                 // 102
    u"Opera",                   // 103
    u"Chamber Music",           // 104
    u"Sonata",                  // 105
    u"Symphony",                // 106
    u"Booty Bass",              // 107
    u"Primus",                  // 108
    u"Porn Groove",             // 109
    u"Satire",                  // 110
    u"Slow Jam",                // 111
    u"Club",                    // 112
    u"Tango",                   // 113
    u"Samba",                   // 114
    u"Folklore",                // 115
    u"Ballad",                  // 116
    u"Power Ballad",            // 117
    u"Rhythmic Soul",           // 118
    u"Freestyle",               // 119
    u"Duet",                    // 120
    u"Punk Rock",               // 121
    u"Drum Solo",               // 122
    u"A Capella",               // 123
    u"Euro-House",              // 124
    u"Dance Hall",              // 125
    u"Goa",                     // 126
    u"Drum&Bass",               // 127
    u"Club-House",              // 128
    u"Hardcore",                // 129
    u"Terror",                  // 130
    u"Indie",                   // 131
    u"Brit Pop",                // 132
    u"Negerpunk",               // 133
    u"PolskPunk",               // 134
    u"Beat",                    // 135
    u"Christian Gangsta Rap",   // 136
    u"Heavy Metal",             // 137
    u"Black Metal",             // 138
    u"Crossover",               // 139
    u"Contemporary Christian",  // 140
    u"Christian Rock",          // 141
    u"Merengue",                // 142
    u"Salsa",                   // 143
    u"Trash Metal",             // 144
    u"Anime",                   // 145
    u"JPop",                    // 146
    u"Synthpop",                // 147
};

}  // namespace klarvo
