// The .QZV readers and writer: every field of the four versions from files built by the byte
// tables, the writer read back, the header checks, and broken files (refused counts, counts past
// the fields, every truncation).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/engine_records.h"
#include "movie_test_env.h"
#include "play/movie_record.h"

namespace {

// Builds movie files in memory for four format versions, runs them through the reader and checks
// what lands in the global g_movie. BuildMovie is the common fixture: its numbers are chosen so
// that a float's value tells its place in the file, and the tests change its version, frame count
// or length. The fixture class's Read empties the movie and the log before each parse, so results
// and log lines belong to that parse alone. Other tests write small files by hand for counts that
// are too large or negative. The shader mode lives in g_capacity, outside the movie, so tests that
// check or finish with it set it back to 0 themselves.
bool HasFlag(int32_t version) { return version >= 2006060; }

// Six tracks (kinds 0, 5, 6, 7, 10, 11) with their key blocks, two sounds, one caption, music,
// a chain; in 2010000 the shader flag, a map and the volumes; in the older versions the tail.
QzvBytes BuildMovie(int32_t version, int32_t frames = 240) {
  // Files before 2006060 hold no flag byte in a key, so KeyHead must leave it out or every later
  // field would be read one byte off.
  const bool flag = HasFlag(version);
  QzvBytes b;
  b.Header(version, frames, 6);
  // Track 0: picture, keys at 0 and 60 with the full float block.
  b.Track("pic", 2, 0, 10);
  b.KeyHead(flag, 0, 1, 7);
  // The base plus the offset gives each float's expected value. With base 100 the 17 floats are
  // position 100-102, rotation 103-105, extra 106-109, scale 110-112 and colour 113-116. The 13
  // floats have no extra block, so scale starts at 106 and colour at 109.
  version == 2004050 ? b.Old13(100) : b.Full17(100);
  b.KeyHead(flag, 60, 0, 8);
  version == 2004050 ? b.Old13(200) : b.Full17(200);
  // Track 1: camera, position and target.
  b.Track("cam", 2, 5);
  b.KeyHead(flag, 0, 1, 0).Floats({1, 2, 3, 4, 5, 6});
  b.KeyHead(flag, 90, 1, 0).Floats({7, 8, 9, 10, 11, 12});
  // Track 2: colour keys only.
  b.Track("col", 1, 6);
  b.KeyHead(flag, 5, 0, 3).Floats({10, 20, 30, 40});
  // Track 3: no key data.
  b.Track("none", 1, 7);
  b.KeyHead(flag, 9, 1, 4);
  // Track 4: screen effect.
  b.Track("scr", 1, 10);
  b.KeyHead(flag, 30, 1, 0);
  // Before 2010000 a key of kind 10 or 11 ends after its value; only 2010000 adds the float block.
  if (version == 2010000) b.Full17(300);
  // Track 5: world effect.
  b.Track("wld", 1, 11);
  b.KeyHead(flag, 0, 1, 0);
  if (version == 2010000) b.Full17(400);
  // Item 5: kinds 0-4; kind 10 from 2006060; kind 11 in 2010000.
  b.Text("pics").Text("a.bmp").Text("x0").I32(2);
  if (version >= 2006060) b.Text("fx").Text("spark.QZE").Text("x4").I32(0);
  if (version == 2010000) b.Text("fx").Text("world.QZE").Text("x5").I32(0);
  b.I32(1).Text("bgm").Text("song.mid");
  // The count includes slot 0, which has no names in the file: a count of 3 is followed by two
  // folder and file pairs, for slots 1 and 2. The captions below count the same way, so 2 is
  // followed by one text.
  b.I32(3).Text("").Text("hit.wav").Text("se").Text("bell.wav");
  b.I32(2).Text("こんにちは");
  b.I32(1).Text("next.QZV");
  if (version == 2010000) {
    b.U8(1).U8(1).Text("maps").Text("town.map");
    // The music volume, then one volume for each of sound slots 1 and 2.
    b.I32(80).I32(70).I32(60);
  } else {
    // The tail: a name replaces the one read before when its count is above 0.
    for (int t = 0; t < 6; ++t) b.Text(t == 1 ? "camera" : "").I32(t == 0 ? 5 : 0);
  }
  return b;
}

class QzvFormat : public MovieTest {
 protected:
  QzvReadResult Read(const QzvBytes& b, int32_t version) {
    MovieReset();
    ClearLogLines();
    return ReadQzvImage(version, b.bytes.data(), b.bytes.size(), "m.QZV");
  }
};

TEST_F(QzvFormat, EachVersionReadsEveryField) {
  for (int32_t version : {2004050, 2006000, 2006060, 2010000}) {
    SCOPED_TRACE(version);
    // Only a 2010000 file is expected to change the shader mode, so it starts from 0 for each
    // version and the older ones must leave it there.
    g_capacity.shaderMode = 0;
    ASSERT_EQ(Read(BuildMovie(version), version), QzvReadResult::kRead);
    const MovieRecord& m = g_movie;
    EXPECT_EQ(m.version, version);
    // The file says 240 frames, but a 2004050 movie is held to 180.
    EXPECT_EQ(m.frameCount, version == 2004050 ? 180 : 240);
    ASSERT_EQ(MovieTrackCount(), 6);
    const MovieTrack& pic = *GetMovieTrack(0);
    EXPECT_STREQ(pic.name, "pic");
    EXPECT_EQ(pic.kind, 0);
    EXPECT_EQ(pic.keyCount, 2);
    // Track writes the three reserved words as 10, 11 and 12, so a swapped or skipped word would
    // show.
    EXPECT_EQ(pic.reserved[0], 10);
    EXPECT_EQ(pic.reserved[2], 12);
    EXPECT_EQ(pic.keys[1].frame, 60);
    EXPECT_EQ(pic.keys[1].value, 8);
    EXPECT_EQ(pic.keys[1].flag, HasFlag(version) ? 0 : 1);  // older versions: every key flag 1
    EXPECT_EQ(pic.keys[0].position[0], 100);
    EXPECT_EQ(pic.keys[0].rotation[2], 105);
    if (version == 2004050) {
      EXPECT_EQ(pic.keys[0].extra[0], 0);  // no extra block
      EXPECT_EQ(pic.keys[0].scale[0], 106);
      EXPECT_EQ(pic.keys[1].colour[3], 212);
    } else {
      EXPECT_EQ(pic.keys[0].extra[3], 109);
      EXPECT_EQ(pic.keys[0].scale[0], 110);
      EXPECT_EQ(pic.keys[1].colour[3], 216);
    }
    EXPECT_STREQ(pic.folder, "pics");
    EXPECT_STREQ(pic.file, "a.bmp");
    EXPECT_STREQ(pic.extra, "x0");
    EXPECT_EQ(pic.shadowType, version == 2010000 ? 2 : 5);  // the tail replaces it

    const MovieTrack& cam = *GetMovieTrack(1);
    EXPECT_STREQ(cam.name, version == 2010000 ? "cam" : "camera");
    EXPECT_EQ(cam.keys[1].position[2], 9);
    EXPECT_EQ(cam.keys[1].target[0], 10);
    EXPECT_EQ(cam.keys[1].rotation[0], 0);
    EXPECT_EQ(GetMovieTrack(2)->keys[0].colour[2], 30);
    EXPECT_EQ(GetMovieTrack(2)->keys[0].frame, 5);
    EXPECT_EQ(GetMovieTrack(3)->keys[0].value, 4);

    const MovieTrack& scr = *GetMovieTrack(4);
    EXPECT_EQ(scr.keys[0].frame, 30);
    EXPECT_EQ(scr.keys[0].position[0], version == 2010000 ? 300 : 0);
    EXPECT_STREQ(scr.file, version >= 2006060 ? "spark.QZE" : "");
    const MovieTrack& wld = *GetMovieTrack(5);
    // Scale starts at the eleventh float of the block, so scale[2] is 400 + 12.
    EXPECT_EQ(wld.keys[0].scale[2], version == 2010000 ? 412 : 0);
    EXPECT_STREQ(wld.file, version == 2010000 ? "world.QZE" : "");  // 2006060: no item-5 strings

    EXPECT_EQ(m.musicFlag, 1);
    EXPECT_STREQ(m.musicFolder, "bgm");
    EXPECT_STREQ(m.musicFile, "song.mid");
    EXPECT_EQ(m.soundCount, 3);
    // Slot 1 was stored with an empty folder, which must not shift its file name or the names of
    // slot 2.
    EXPECT_STREQ(m.soundFolder[1], "");
    EXPECT_STREQ(m.soundFile[1], "hit.wav");
    EXPECT_STREQ(m.soundFolder[2], "se");
    EXPECT_EQ(m.captionCount, 2);
    EXPECT_STREQ(m.caption[1], "こんにちは");
    EXPECT_STREQ(m.caption[0], "");
    EXPECT_EQ(m.chainFlag, 1);
    EXPECT_STREQ(m.chainFile, "next.QZV");
    if (version == 2010000) {
      EXPECT_EQ(g_capacity.shaderMode, 1);
      EXPECT_EQ(m.mapFlag, 1);
      EXPECT_STREQ(m.mapFile, "town.map");
      EXPECT_EQ(m.musicVolume, 80);
      EXPECT_EQ(m.soundVolume[1], 70);
      EXPECT_EQ(m.soundVolume[2], 60);
    } else {
      EXPECT_EQ(g_capacity.shaderMode, 0);
      EXPECT_EQ(m.mapFlag, 0);
      // Files without stored volumes get 100 for music and sounds.
      EXPECT_EQ(m.musicVolume, 100);
      EXPECT_EQ(m.soundVolume[2], 100);
    }
    // A well-formed file of any of these versions is read without a single log line.
    EXPECT_TRUE(LogLines().empty());
  }
  g_capacity.shaderMode = 0;
}

TEST_F(QzvFormat, FrameCountsAreLimited) {
  // Counts below 1 become 1. The upper limit is 180 for 2004050 and 18000 for 2010000, and exactly
  // 18000 is still accepted without a message.
  struct Case {
    int32_t version, frames, expected;
  } cases[] = {{2004050, 500, 180}, {2004050, 0, 1}, {2006000, 0, 1}, {2010000, -5, 1},
               {2010000, 18000, 18000}, {2010000, 50000, 18000}, {2006060, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.frames);
    ASSERT_EQ(Read(BuildMovie(c.version, c.frames), c.version), QzvReadResult::kRead);
    EXPECT_EQ(g_movie.frameCount, c.expected);
    EXPECT_EQ(Logged(LogLines(), "18000"), c.frames > 18000);
  }
}

TEST_F(QzvFormat, WrittenMoviesReadBackTheSame) {
  for (int32_t version : {2006060, 2010000}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(Read(BuildMovie(version), version), QzvReadResult::kRead);
    // These two values are set in memory where the format has no room for them, so they must be
    // gone after writing and reading back.
    GetMovieTrack(3)->keys[0].position[0] = 55;  // kind 7 keeps only frame, flag and value
    GetMovieTrack(1)->keys[0].colour[0] = 44;    // a camera key keeps only position and target
    std::vector<uint8_t> written;
    WriteQzvImage(&written);
    // Writing also moves the movie in memory to version 2010000, whichever version it was read
    // from.
    EXPECT_EQ(g_movie.version, 2010000);
    if (version == 2010000) {
      GetMovieTrack(3)->keys[0].position[0] = 0;
      GetMovieTrack(1)->keys[0].colour[0] = 0;
      QzvBytes original = BuildMovie(2010000);
      // This holds only for the 2010000 source, since a 2006060 movie is written out in the newer
      // layout and grows by the fields that version lacks.
      EXPECT_EQ(written, original.bytes);  // byte for byte
    }
    QzvBytes again;
    again.bytes = written;
    // The image is read as 2010000 in both passes, so the first pass also checks the conversion
    // from 2006060.
    ASSERT_EQ(Read(again, 2010000), QzvReadResult::kRead);
    EXPECT_EQ(GetMovieTrack(3)->keys[0].position[0], 0);
    EXPECT_EQ(GetMovieTrack(3)->keys[0].value, 4);
    EXPECT_EQ(GetMovieTrack(1)->keys[0].colour[0], 0);
    EXPECT_EQ(GetMovieTrack(1)->keys[1].target[2], 12);
    EXPECT_EQ(GetMovieTrack(0)->keys[0].extra[0], 106);
    EXPECT_STREQ(g_movie.caption[1], "こんにちは");
    EXPECT_EQ(g_movie.soundCount, 3);
  }
  // Through a file: the writer creates or truncates it.
  std::string path = folder_.Windows() + "\\out.QZV";
  // The movie still in memory is the one read back in the last pass, with its six tracks.
  ASSERT_TRUE(WriteQzvFile(path.c_str()));
  MovieReset();
  EXPECT_EQ(ReadQzvBody(2010000, path.c_str()), QzvReadResult::kRead);
  EXPECT_EQ(MovieTrackCount(), 6);
  // The writer does not create folders: a path in a folder that does not exist makes it return
  // false.
  EXPECT_FALSE(WriteQzvFile((folder_.Windows() + "\\missing\\x.QZV").c_str()));
  EXPECT_EQ(ReadQzvBody(2010000, (folder_.Windows() + "\\none.QZV").c_str()), QzvReadResult::kNotOpened);
}

TEST_F(QzvFormat, CountsPastTheirFieldsKeepTheFirstAndReadOn) {
  QzvBytes b;
  b.Header(2010000, 100, 2);
  b.Track(std::string(300, 'n'), 18, 4);  // 18 keys: 16 kept, 2 skipped at 77 bytes each
  for (int k = 0; k < 18; ++k) b.KeyHead(true, k * 10, 1, k).Full17(static_cast<float>(k));
  // Kind 9 has no float block. Reading its value as 17 shows that the two surplus keys before it
  // were skipped by exactly their size.
  b.Track("cap", 1, 9).KeyHead(true, 0, 1, 17);
  b.Text("f").Text(std::string(260, 'x')).Text("").I32(3);
  // With the music flag at 0 no music names follow; the sound count comes next.
  b.I32(0);
  b.I32(18);  // 18 sounds: slots 1..15 kept, 16 and 17 read past
  for (int i = 1; i < 18; ++i) b.Text("").Text("s" + std::to_string(i) + ".wav");
  b.I32(20);
  for (int i = 1; i < 20; ++i) b.Text("c" + std::to_string(i));
  // The chain name is stored even when its flag is 0, whereas the map names below are left out
  // when the map flag is 0.
  b.I32(0).Text("");
  b.U8(0).U8(0).I32(90);
  // The volumes follow the file's own count of 18, so there are 17 of them although only slots 1
  // to 15 are kept.
  for (int i = 1; i < 18; ++i) b.I32(i);
  ASSERT_EQ(Read(b, 2010000), QzvReadResult::kRead);
  const MovieTrack& model = *GetMovieTrack(0);
  // A name of 300 bytes is cut to 255, and the rest is still read past so that the key count after
  // it is found.
  EXPECT_EQ(std::strlen(model.name), 255u);
  EXPECT_EQ(model.keyCount, 16);
  EXPECT_EQ(model.keys[15].value, 15);
  EXPECT_EQ(std::strlen(model.file), 255u);
  EXPECT_EQ(model.shadowType, 3);
  EXPECT_EQ(GetMovieTrack(1)->keys[0].value, 17);
  EXPECT_EQ(g_movie.soundCount, 16);
  EXPECT_STREQ(g_movie.soundFile[15], "s15.wav");
  EXPECT_EQ(g_movie.captionCount, 16);
  EXPECT_STREQ(g_movie.caption[15], "c15");
  EXPECT_EQ(g_movie.musicVolume, 90);
  EXPECT_EQ(g_movie.soundVolume[15], 15);
  const std::vector<std::string> lines = LogLines();
  // The messages looked for say: more than 16 keys, more than 16 sounds, more than 16 captions,
  // and 255 bytes.
  EXPECT_TRUE(Logged(lines, "16個を超えるキー"));
  EXPECT_TRUE(Logged(lines, "16個を超える効果音"));
  EXPECT_TRUE(Logged(lines, "16個を超える字幕"));
  EXPECT_TRUE(Logged(lines, "255バイト"));
}

TEST_F(QzvFormat, NegativeCountsRefuseTheFileAndLoadTheResetMovie) {
  auto tracks = [] { return QzvBytes{}.Header(2010000, 100, -1); };
  auto keys = [] {
    QzvBytes b;
    b.Header(2010000, 100, 1).Track("t", -3, 0);
    return b;
  };
  auto sounds = [] {
    QzvBytes b;
    b.Header(2010000, 100, 0).I32(0).I32(-1);
    return b;
  };
  // The two zeros are the music flag and an acceptable sound count, so the refusal comes from the
  // caption count of -2.
  auto captions = [] {
    QzvBytes b;
    b.Header(2010000, 100, 0).I32(0).I32(0).I32(-2);
    return b;
  };
  for (const QzvBytes& b : {tracks(), keys(), sounds(), captions()}) {
    EXPECT_EQ(Read(b, 2010000), QzvReadResult::kRefused);
    // The words looked for mean "negative value".
    EXPECT_TRUE(Logged(LogLines(), "負の値"));
    // Through the load: the reset movie, not loaded, nothing played.
    ClearLogLines();
    EXPECT_FALSE(Load(b));
    EXPECT_EQ(MovieTrackCount(), 0);
    EXPECT_FALSE(MovieIsLoaded());
    // 180 is the reset movie's length. The file's header said 100, so nothing of the refused file
    // remains.
    EXPECT_EQ(g_movie.frameCount, 180);
    EXPECT_EQ(Chara_CountUsed(), 0);
  }
}

TEST_F(QzvFormat, EveryTruncationKeepsWhatWasReadWhole) {
  for (int32_t version : {2004050, 2006000, 2006060, 2010000}) {
    SCOPED_TRACE(version);
    const QzvBytes whole = BuildMovie(version);
    // The cuts run from an empty file to one byte short of the whole. Each must be reported as cut
    // short, so no trailing field of any version is optional.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(cut);
      QzvBytes part;
      part.bytes.assign(whole.bytes.begin(), whole.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      ASSERT_EQ(Read(part, version), QzvReadResult::kCutShort);
      // The words looked for say that the file ends partway through.
      ASSERT_TRUE(Logged(LogLines(), "途中でファイルが終わっています"));
      // Tracks appear only whole, in order, with their keys.
      const int32_t tracks = MovieTrackCount();
      ASSERT_LE(tracks, 6);
      // A track is counted only once its last key is complete, so finding one means that both of
      // its keys can be checked.
      if (tracks >= 1) {
        EXPECT_EQ(GetMovieTrack(0)->keyCount, 2);
        EXPECT_EQ(GetMovieTrack(0)->keys[1].frame, 60);
      }
      if (tracks >= 2) {
        EXPECT_EQ(GetMovieTrack(1)->keys[1].frame, 90);
      }
      EXPECT_GE(g_movie.soundCount, 0);
      EXPECT_LE(g_movie.soundCount, 3);
      // A sound slot counted is read whole.
      if (g_movie.soundCount == 3) {
        EXPECT_STREQ(g_movie.soundFile[2], "bell.wav");
      }
      if (g_movie.captionCount == 2) {
        EXPECT_STREQ(g_movie.caption[1], "こんにちは");
      }
    }
  }
  g_capacity.shaderMode = 0;
}

TEST_F(QzvFormat, HugeCountsInSmallFilesAllocateLittle) {
  QzvBytes b;
  // The header claims 2147483647 tracks but holds one. That whole track is kept, and the capacity
  // check below shows that storage grows with what is read and not with the claimed count.
  b.Header(2010000, 100, 0x7fffffff).Track("a", 1, 3).KeyHead(true, 0, 1, 0).Full17(0);
  EXPECT_EQ(Read(b, 2010000), QzvReadResult::kCutShort);
  EXPECT_EQ(MovieTrackCount(), 1);
  EXPECT_LE(g_movie.tracks.capacity(), 8u);
  QzvBytes keys;
  // Here the key count is the huge one and no key follows, so the track is incomplete and is not
  // added.
  keys.Header(2010000, 100, 1).Track("a", 0x7fffffff, 3);
  EXPECT_EQ(Read(keys, 2010000), QzvReadResult::kCutShort);
  EXPECT_EQ(MovieTrackCount(), 0);
}

}  // namespace
