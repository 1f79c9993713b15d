// The .QZV file: the readers of versions 2004050, 2006000, 2006060 and 2010000 and the writer of
// 2010000. The file carries no limits of its own, so the reader checks what it says: key counts
// keep 16 keys (the rest are skipped, their size being fixed by kind and version), sound and
// caption counts keep slots 1..15, texts keep 255 bytes, the frame count keeps the frame table's
// 18000; a negative count refuses the file; a file that ends early keeps every record read whole.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/engine_records.h"
#include "core/file_helper.h"
#include "core/log.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"
#include "platform/win/files.h"
#include "play/movie_record.h"

namespace {

// What a version stores of a key and of the track's strings.
struct VersionLayout {
  bool keyFlag;        // the key's flag byte is in the file
  bool extraBlock;     // the 17-float block of kinds 0-4 (else 13 floats, no extra)
  bool effectFloats;   // kinds 10 and 11 carry the 17-float block
  bool effectStrings10, effectStrings11;  // item 5 covers kind 10 / kind 11
  bool tail;           // the older versions' per-track tail in place of items 10-12
  // Upper bound of the frame count: 180 for version 2004050, kMovieMaxFrames for the others.
  int32_t maxFrames;
};

// The default row serves the current version, which WriteQzvImage also asks for. It would equally
// take a number that IsQzvVersion rejects, so a new version needs an entry in both functions.
VersionLayout LayoutOf(int32_t version) {
  switch (version) {
    case 2004050: return {false, false, false, false, false, true, 180};
    case 2006000: return {false, true, false, false, false, true, kMovieMaxFrames};
    case 2006060: return {true, true, false, true, false, true, kMovieMaxFrames};
    default: return {true, true, true, true, true, false, kMovieMaxFrames};
  }
}

bool IsDrawableKind(int32_t kind) { return kind >= kTrackPicture && kind <= kTrackModel; }

// How a key of this kind is stored after its frame, flag and value.
enum class FloatBlock { kNone, kFull, kCamera, kColour };
// ReadKey, KeyBytes and WriteQzvImage all choose a key's floats through this one function, which
// keeps reading, skipping and writing in agreement.
FloatBlock BlockOf(const VersionLayout& layout, int32_t kind) {
  if (IsDrawableKind(kind)) return FloatBlock::kFull;
  if (kind == kTrackCamera) return FloatBlock::kCamera;
  if (kind == kTrackColourKeys) return FloatBlock::kColour;
  if ((kind == kTrackScreenEffect || kind == kTrackWorldEffect) && layout.effectFloats) return FloatBlock::kFull;
  return FloatBlock::kNone;
}

// The file does not say which tracks have strings, so reader and writer both walk the tracks in
// order and ask here. A wrong answer for one kind would shift everything read after it.
bool HasStrings(const VersionLayout& layout, int32_t kind) {
  if (IsDrawableKind(kind)) return true;
  if (kind == kTrackScreenEffect) return layout.effectStrings10;
  if (kind == kTrackWorldEffect) return layout.effectStrings11;
  return false;
}

// Size of one stored key, which must equal what ReadKey consumes because ReadTrack skips surplus
// keys by it. A drawable key takes 4 + 4 + 13 * 4 = 60 bytes in version 2004050 and 4 + 1 + 4 + 17
// * 4 = 77 in the current one.
size_t KeyBytes(const VersionLayout& layout, int32_t kind) {
  size_t bytes = 4 + (layout.keyFlag ? 1 : 0) + 4;
  switch (BlockOf(layout, kind)) {
    case FloatBlock::kFull: return bytes + (layout.extraBlock ? 17 : 13) * 4;
    case FloatBlock::kCamera: return bytes + 6 * 4;
    case FloatBlock::kColour: return bytes + 4 * 4;
    case FloatBlock::kNone: return bytes;
  }
  return bytes;
}

bool ReadKey(ByteCursor& in, const VersionLayout& layout, int32_t kind, MovieKey* key) {
  *key = MovieKey{};
  if (!in.Read(&key->frame)) return false;
  // Layouts without a flag byte leave this 1 in place; the others overwrite it on the next line.
  key->flag = 1;
  if (layout.keyFlag && !in.Read(&key->flag)) return false;
  if (!in.Read(&key->value)) return false;
  switch (BlockOf(layout, kind)) {
    case FloatBlock::kFull:
      // The extra floats sit between rotation and scale in the file, so the order of these reads
      // matters. Without the extra block, key->extra keeps its initial value.
      return in.ReadArray(key->position) && in.ReadArray(key->rotation) && (!layout.extraBlock || in.ReadArray(key->extra)) &&
             in.ReadArray(key->scale) && in.ReadArray(key->colour);
    case FloatBlock::kCamera: return in.ReadArray(key->position) && in.ReadArray(key->target);
    case FloatBlock::kColour: return in.ReadArray(key->colour);
    case FloatBlock::kNone: return true;
  }
  return true;
}

// What the read found, for its log lines.
struct ReadNotes {
  const char* refused = nullptr;  // the count that was negative
  bool keysCut = false, soundsCut = false, captionsCut = false;
  int32_t framesCut = 0;          // the frame count past the table, or 0
};

// A track of item 4 read whole, or nothing kept of it.
bool ReadTrack(ByteCursor& in, const VersionLayout& layout, MovieTrack* track, ReadNotes* notes) {
  int32_t keyCount = 0;
  if (!in.ReadText(track->name) || !in.Read(&keyCount) || !in.Read(&track->kind)) return false;
  for (int32_t& word : track->reserved)
    if (!in.Read(&word)) return false;
  // Setting refused separates this case from an early end of the file, since both return false.
  if (keyCount < 0) {
    notes->refused = "キー";
    return false;
  }
  const int32_t kept = std::min(keyCount, kMovieMaxKeys);
  for (int32_t k = 0; k < kept; ++k)
    if (!ReadKey(in, layout, track->kind, &track->keys[k])) return false;
  if (keyCount > kept) {
    notes->keysCut = true;
    // Surplus keys are stepped over so that the next track starts at the right byte: 20 camera
    // keys of the current version keep 16 and skip 4 * 33 = 132 bytes. The cast comes before the
    // multiplication because a large count times the key size exceeds 32 bits.
    if (!in.Skip(static_cast<uint64_t>(keyCount - kept) * KeyBytes(layout, track->kind))) return false;
  }
  track->keyCount = kept;
  return true;
}

// Fills the record from the image; false when the file ends early or is refused (notes say which).
bool ReadBody(ByteCursor& in, const VersionLayout& layout, ReadNotes* notes) {
  // Results go straight into g_movie and are not rolled back on failure. The string pass below
  // starts at tracks[0] and covers whatever the list holds, so the list has to be empty on entry.
  MovieRecord& movie = g_movie;
  // The three leading bytes are passed over without a comparison. The version word is only
  // recorded here; the layout already follows from the version the caller gave.
  if (!in.Skip(3) || !in.Read(&movie.version)) return false;
  int32_t frames = 0;
  if (!in.Read(&frames)) return false;
  // Only the 18000 limit is noted for the log; the 180 of version 2004050 is applied silently. A
  // count of 20000 becomes 18000 with a note, and zero or a negative count becomes 1.
  if (frames > layout.maxFrames && layout.maxFrames == kMovieMaxFrames) notes->framesCut = frames;
  movie.frameCount = std::clamp(frames, 1, layout.maxFrames);

  int32_t trackCount = 0;
  if (!in.Read(&trackCount)) return false;
  if (trackCount < 0) {
    notes->refused = "トラック";
    return false;
  }
  // The least a track takes is its name length, key count, kind and reserved words.
  movie.tracks.reserve(std::min<size_t>(static_cast<size_t>(trackCount), in.left() / 24));
  for (int32_t t = 0; t < trackCount; ++t) {
    // The track is read into a local first, and a record is made only once it is complete. A file
    // that ends inside track 5 therefore leaves tracks 0 to 4.
    MovieTrack read{};
    if (!ReadTrack(in, layout, &read, notes)) return false;
    MovieTrack* track = GetMovieTrack(NewMovieTrack());
    std::memcpy(track->name, read.name, sizeof read.name);
    track->keyCount = read.keyCount;
    track->kind = read.kind;
    std::memcpy(track->reserved, read.reserved, sizeof read.reserved);
    std::memcpy(track->keys, read.keys, sizeof read.keys);
  }
  const int32_t tracks = static_cast<int32_t>(movie.tracks.size());

  // The strings follow after all tracks and their keys, hence a second pass, in which each track's
  // kind is already known.
  for (int32_t t = 0; t < tracks; ++t) {
    MovieTrack* track = movie.tracks[static_cast<size_t>(t)];
    if (!HasStrings(layout, track->kind)) continue;
    int32_t shadow = 0;
    if (!in.ReadText(track->folder) || !in.ReadText(track->file) || !in.ReadText(track->extra) || !in.Read(&shadow))
      return false;
    track->shadowType = shadow;
  }

  int32_t musicFlag = 0;
  if (!in.Read(&musicFlag)) return false;
  movie.musicFlag = musicFlag;
  // Only a flag of exactly 1 is followed by the two names; the writer uses the same test.
  if (musicFlag == 1 && (!in.ReadText(movie.musicFolder) || !in.ReadText(movie.musicFile))) return false;

  int32_t soundCount = 0;
  if (!in.Read(&soundCount)) return false;
  if (soundCount < 0) {
    notes->refused = "効果音";
    return false;
  }
  // Slots start at 1, so a count of 5 brings four name pairs, for slots 1 to 4.
  movie.soundCount = std::min(soundCount, kMovieMaxSounds);
  notes->soundsCut = soundCount > kMovieMaxSounds;
  for (int32_t i = 1; i < soundCount; ++i) {
    char folder[kMovieTextSize] = {}, file[kMovieTextSize] = {};
    if (!in.ReadText(folder) || !in.ReadText(file)) {
      // An end while reading slot 3 lowers the count to 3, which leaves slots 1 and 2 as the ones
      // in use.
      movie.soundCount = std::min(movie.soundCount, i);
      return false;
    }
    // Pairs past the table are still read, because their texts vary in length and the captions
    // follow them.
    if (i >= kMovieMaxSounds) continue;
    std::memcpy(movie.soundFolder[i], folder, sizeof folder);
    std::memcpy(movie.soundFile[i], file, sizeof file);
  }

  int32_t captionCount = 0;
  if (!in.Read(&captionCount)) return false;
  if (captionCount < 0) {
    notes->refused = "字幕";
    return false;
  }
  movie.captionCount = std::min(captionCount, kMovieMaxCaptions);
  notes->captionsCut = captionCount > kMovieMaxCaptions;
  // Captions follow the scheme of the sounds: slots from 1, surplus read and dropped, count
  // lowered on an early end.
  for (int32_t i = 1; i < captionCount; ++i) {
    char text[kMovieTextSize] = {};
    if (!in.ReadText(text)) {
      movie.captionCount = std::min(movie.captionCount, i);
      return false;
    }
    if (i < kMovieMaxCaptions) std::memcpy(movie.caption[i], text, sizeof text);
  }

  int32_t chain = 0;
  if (!in.Read(&chain) || !in.ReadText(movie.chainFile)) return false;
  movie.chainFlag = chain;

  // The tail has an entry for every track, whatever its kind, so it also replaces shadow types set
  // in the string pass. These versions end here, and the shader, map and volume fields keep their
  // earlier values.
  if (layout.tail) {
    // A name of count 0 or less keeps the one read before.
    for (MovieTrack* track : movie.tracks) {
      char name[kMovieTextSize];
      int32_t shadow = 0;
      if (!in.ReadText(name) || !in.Read(&shadow)) return false;
      if (name[0] != '\0') std::memcpy(track->name, name, sizeof name);
      track->shadowType = shadow;
    }
    return true;
  }

  uint8_t shaderMode = 0, mapFlag = 0;
  if (!in.Read(&shaderMode)) return false;
  // The shader mode lives in g_capacity, outside the movie record, and is already changed if the
  // file ends right after it.
  g_capacity.shaderMode = shaderMode;
  if (!in.Read(&mapFlag)) return false;
  if (mapFlag == 1) {
    // Both names are read before anything is stored, so an early end leaves the previous map names
    // and flag together.
    char folder[kMovieTextSize] = {}, file[kMovieTextSize] = {};
    if (!in.ReadText(folder) || !in.ReadText(file)) return false;
    std::memcpy(movie.mapFolder, folder, sizeof folder);
    std::memcpy(movie.mapFile, file, sizeof file);
  }
  movie.mapFlag = mapFlag;
  int32_t volume = 100;
  if (!in.Read(&volume)) return false;
  movie.musicVolume = volume;
  // The loop runs to the file's own count, not the reduced movie.soundCount, since dropped sounds
  // have volumes too: with a count of 20, 19 are read and the first 15 stored.
  for (int32_t i = 1; i < soundCount; ++i) {
    if (!in.Read(&volume)) return false;
    if (i < kMovieMaxSounds) movie.soundVolume[i] = volume;
  }
  return true;
}

// Cuts a text to what a kMovieTextSize field can hold beside its terminator.
void PutText(ByteWriter& out, const char* text) { out.Text(text, kMovieTextSize - 1); }

}  // namespace

bool IsQzvVersion(int32_t version) {
  return version == 2004050 || version == 2006000 || version == 2006060 || version == kQzvCurrentVersion;
}

QzvReadResult ReadQzvImage(int32_t version, const uint8_t* bytes, size_t size, const char* name) {
  ByteCursor in(bytes, size);
  ReadNotes notes;
  // The notes are logged whether or not the read succeeded. On kRefused and kCutShort, g_movie
  // keeps what was read up to that point.
  const bool whole = ReadBody(in, LayoutOf(version), &notes);
  if (notes.framesCut) Log("*** Load Error *** %s のフレーム数 %d を 18000 にしました。", name, notes.framesCut);
  if (in.textCut()) Log("*** Load Error *** %s の255バイトを超える文字列を切り詰めました。", name);
  if (notes.keysCut) Log("*** Load Error *** %s の16個を超えるキーを読み飛ばしました。", name);
  if (notes.soundsCut) Log("*** Load Error *** %s の16個を超える効果音を読み飛ばしました。", name);
  if (notes.captionsCut) Log("*** Load Error *** %s の16個を超える字幕を読み飛ばしました。", name);
  // Tested before whole, because a refused file also makes ReadBody return false and would
  // otherwise be reported as ending early.
  if (notes.refused) {
    Log("*** Load Error *** %sの数が負の値です。(%s)", notes.refused, name);
    return QzvReadResult::kRefused;
  }
  if (!whole) {
    Log("*** Load Error *** %s の途中でファイルが終わっています。", name);
    return QzvReadResult::kCutShort;
  }
  return QzvReadResult::kRead;
}

QzvReadResult ReadQzvBody(int32_t version, const char* path) {
  std::vector<uint8_t> bytes;
  if (!FileHelper::ReadWholeFile(path, &bytes)) return QzvReadResult::kNotOpened;
  return ReadQzvImage(version, bytes.data(), bytes.size(), path);
}

// Writes the items in the order ReadBody takes them for the current version, so a change to one
// needs the same change in the other. It also sets g_movie's version to the current one, whichever
// version was loaded.
void WriteQzvImage(std::vector<uint8_t>* bytes) {
  ByteWriter out(bytes);
  MovieRecord& movie = g_movie;
  const VersionLayout layout = LayoutOf(kQzvCurrentVersion);
  movie.version = kQzvCurrentVersion;
  out.Bytes("QZV", 3);
  out.Put(movie.version);
  out.Put(movie.frameCount);
  out.Put(static_cast<int32_t>(movie.tracks.size()));
  for (const MovieTrack* track : movie.tracks) {
    PutText(out, track->name);
    // The clamped number serves as both the stored count and the loop limit; if they differed, the
    // reader would lose its place.
    const int32_t keys = std::clamp(track->keyCount, 0, kMovieMaxKeys);
    out.Put(keys);
    out.Put(track->kind);
    for (int32_t word : track->reserved) out.Put(word);
    for (int32_t k = 0; k < keys; ++k) {
      const MovieKey& key = track->keys[k];
      out.Put(key.frame);
      out.Put(key.flag);
      out.Put(key.value);
      switch (BlockOf(layout, track->kind)) {
        case FloatBlock::kFull:
          out.PutArray(key.position);
          out.PutArray(key.rotation);
          // Written without a test, since the current layout has the extra block.
          out.PutArray(key.extra);
          out.PutArray(key.scale);
          out.PutArray(key.colour);
          break;
        case FloatBlock::kCamera:
          out.PutArray(key.position);
          out.PutArray(key.target);
          break;
        case FloatBlock::kColour: out.PutArray(key.colour); break;
        case FloatBlock::kNone: break;
      }
    }
  }
  for (const MovieTrack* track : movie.tracks) {
    if (!HasStrings(layout, track->kind)) continue;
    PutText(out, track->folder);
    PutText(out, track->file);
    PutText(out, track->extra);
    out.Put(track->shadowType);
  }
  out.Put(movie.musicFlag);
  if (movie.musicFlag == 1) {
    PutText(out, movie.musicFolder);
    PutText(out, movie.musicFile);
  }
  const int32_t sounds = std::clamp(movie.soundCount, 0, kMovieMaxSounds);
  out.Put(sounds);
  for (int32_t i = 1; i < sounds; ++i) {
    PutText(out, movie.soundFolder[i]);
    PutText(out, movie.soundFile[i]);
  }
  const int32_t captions = std::clamp(movie.captionCount, 0, kMovieMaxCaptions);
  out.Put(captions);
  for (int32_t i = 1; i < captions; ++i) PutText(out, movie.caption[i]);
  out.Put(movie.chainFlag);
  PutText(out, movie.chainFile);
  // ReadBody takes this value and mapFlag as single bytes, unlike the four-byte musicFlag and
  // chainFlag.
  out.Put(g_capacity.shaderMode);
  out.Put(movie.mapFlag);
  if (movie.mapFlag == 1) {
    PutText(out, movie.mapFolder);
    PutText(out, movie.mapFile);
  }
  out.Put(movie.musicVolume);
  // Uses the same clamped count as the names above, because the reader expects one volume for each
  // stored pair.
  for (int32_t i = 1; i < sounds; ++i) out.Put(movie.soundVolume[i]);
}

bool WriteQzvFile(const char* path) {
  std::vector<uint8_t> bytes;
  // The image is complete in memory before the open, which empties an existing file at that path.
  WriteQzvImage(&bytes);
  FILE* f = FileOpen(path, "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, as buffered bytes may fail only when they are flushed.
  return std::fclose(f) == 0 && written;
}
