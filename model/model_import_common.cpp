#include "model/model_import_common.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/model_texture.h"
#include "model/names_from_files.h"
#include "platform/win/files.h"

namespace {

// Grown-only arrays keep their larger storage: a pre-allocated model is filled in place.
template <typename Array, typename T = typename Array::value_type>
void KeepLarger(Array& target, Array& parsed) {
  if (target.size() > parsed.size()) {
    std::move(parsed.begin(), parsed.end(), target.begin());
    parsed.swap(target);
  }
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The common case of the text formats, a plain decimal ("-12.5", "0.000100"), converted without
// from_chars and with the same result: its digits (trailing fraction zeros dropped) form an
// integer of at most 2^53 and the divisor a power of ten up to 1e22, both exact as doubles, so
// their quotient is the correctly rounded double, and rounding that to float is the correctly
// rounded float unless the double lies exactly halfway between two floats. False (nothing
// taken) for anything else: exponents, more digits, no digits, the halfway case.
bool PlainDecimal(const char* from, const char* end, float* value, const char** stop) {
  const char* p = from;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int significant = 0, fraction = 0;
  const char* first = p;
  for (; p != end && IsDigit(*p); ++p) {
    digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    significant += digits != 0;
    if (significant > 16) return false;
  }
  bool any = p != first;
  if (p != end && *p == '.') {
    ++p;
    int zeros = 0;  // fraction zeros not yet taken: dropped when nothing follows them
    for (; p != end && IsDigit(*p); ++p) {
      any = true;
      if (*p == '0') {
        ++zeros;
        continue;
      }
      for (; zeros > 0; --zeros) {
        digits *= 10;
        significant += digits != 0;
        if (significant > 16 || ++fraction > 22) return false;
      }
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
      ++significant;
      if (significant > 16 || ++fraction > 22) return false;
    }
  }
  if (!any || (p != end && (*p == 'e' || *p == 'E')) || digits > (uint64_t{1} << 53)) return false;
  float number;
  if (fraction == 0) {
    number = static_cast<float>(digits);  // correctly rounded from the integer itself
  } else {
    const double quotient = static_cast<double>(digits) / kPowersOfTen[fraction];
    uint64_t bits;
    std::memcpy(&bits, &quotient, sizeof bits);
    if ((bits & 0x1FFFFFFF) == 0x10000000) return false;  // halfway between two floats
    number = static_cast<float>(quotient);
  }
  *value = negative ? -number : number;
  *stop = p;
  return true;
}

}  // namespace

std::unique_ptr<Model3> NewParsedModel(const Model3& target, const char* path) {
  std::unique_ptr<Model3> parsed(new Model3{});
  ResetNewModel(parsed.get());
  std::memcpy(parsed->folder, target.folder, sizeof target.folder);
  std::memcpy(parsed->path, target.path, sizeof target.path);
  CopyCp932Text(parsed->file, sizeof parsed->file, path);
  parsed->slotIndex = target.slotIndex;
  return parsed;
}

void CommitParsedModel(Model3* target, Model3* parsed) {
  KeepLarger(target->positions, parsed->positions);
  KeepLarger(target->normals, parsed->normals);
  KeepLarger(target->colours, parsed->colours);
  KeepLarger(target->uvs, parsed->uvs);
  KeepLarger(target->skin, parsed->skin);
  KeepLarger(target->faces, parsed->faces);
  KeepLarger(target->skinnedPositions, parsed->skinnedPositions);
  KeepLarger(target->skinnedNormals, parsed->skinnedNormals);
  parsed->slotIndex = target->slotIndex;
  *target = std::move(*parsed);  // the in-use, loaded and release bytes are left as they are
}

Model3* ReadImportedFile(int32_t slot, const char* path, std::vector<uint8_t>* bytes) {
  Model3* target = GetModel(slot);
  if (!target) return nullptr;
  if (ReadFileBytes(path, bytes)) return target;
  RefuseModelFile(path, "ファイルを読み込めません。");
  return nullptr;
}

void CommitImportedModel(Model3* target, Model3* parsed) {
  SizePerPositionArrays(parsed);
  RecomputeNormals(parsed);
  parsed->rebuildRequest = 1;
  CommitParsedModel(target, parsed);
}

bool RefuseModelFile(const char* path, const char* reason) {
  Log("*** Load Error *** %s (%s)", reason, path);
  return false;
}

void SizePerPositionArrays(Model3* m) {
  const size_t n = static_cast<size_t>(m->positionCount > 0 ? m->positionCount : 0);
  auto size = [n](auto* values, auto fill) {
    if (values->size() >= n) return;
    ReserveLarge(values, n);
    values->resize(n, fill);
  };
  size(&m->positions, D3DVECTOR{0, 0, 0});
  ReserveLarge(&m->skin, n);
  m->skin.assign(std::max(n, m->skin.size()), SkinWeight{0, 0, 0.0f, 0});
  size(&m->normals, D3DVECTOR{0, 0, 0});
  size(&m->skinnedPositions, D3DVECTOR{0, 0, 0});
  size(&m->skinnedNormals, D3DVECTOR{0, 0, 0});
}

TextLines::TextLines(const uint8_t* data, size_t size, bool textMode) : data_(reinterpret_cast<const char*>(data)), size_(size) {
  if (textMode && size_ > 0)
    if (const void* end = std::memchr(data_, 0x1A, size_)) size_ = static_cast<size_t>(static_cast<const char*>(end) - data_);
}

bool TextLines::Next(std::string_view* line) {
  if (tooLong_ || pos_ >= size_) return false;
  const char* start = data_ + pos_;
  const void* newline = std::memchr(start, '\n', size_ - pos_);
  size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : size_ - pos_;
  pos_ += length + (newline ? 1 : 0);
  if (length > 0 && start[length - 1] == '\r') --length;
  if (length > kMaxLine) {
    tooLong_ = true;
    return false;
  }
  ++lineNumber_;
  *line = std::string_view(start, length);
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

bool ParseFloatPrefix(std::string_view text, float* value, size_t* used) {
  *value = 0.0f;
  *used = 0;
  const char* from = text.data();
  const char* end = text.data() + text.size();
  if (from != end && *from == '+') ++from;  // from_chars takes no plus sign
  float number = 0.0f;
  const char* stop = nullptr;
  if (!PlainDecimal(from, end, &number, &stop)) {
    const std::from_chars_result result = std::from_chars(from, end, number);
    if (result.ec != std::errc{} || result.ptr == from) return false;
    stop = result.ptr;
  }
  *value = number;
  *used = static_cast<size_t>(stop - text.data());
  return true;
}

bool ParseFloat(std::string_view token, float* value) {
  size_t used = 0;
  return ParseFloatPrefix(token, value, &used) && used == token.size();
}

bool ParseInt(std::string_view token, int32_t* value) {
  *value = 0;
  const char* from = token.data();
  const char* end = token.data() + token.size();
  if (from != end && *from == '+') ++from;
  int32_t number = 0;
  const std::from_chars_result result = std::from_chars(from, end, number);
  if (result.ec != std::errc{} || result.ptr != end || from == end) return false;
  *value = number;
  return true;
}

std::string ModelFolderOf(const char* path) {
  if (!path) return std::string();
  const unsigned char* s = reinterpret_cast<const unsigned char*>(path);
  size_t cut = 0;
  for (size_t i = 0; s[i];) {
    if (IsCp932LeadByte(s[i]) && s[i + 1]) {
      i += 2;
      continue;
    }
    if (s[i] == '\\' || s[i] == '/') cut = i + 1;
    ++i;
  }
  return std::string(path, cut);
}

bool SetImportedTextureFile(TextureEntry* entry, const char* stored, const char* modelPath) {
  char name[256];
  if (!NameFromFile(stored, name)) {
    Log("*** Load Error *** テクスチャ名が空か長すぎるため読み込みませんでした。 (%s)", modelPath);
    return false;
  }
  CopyModelText(entry->file, sizeof entry->file, name);
  entry->used = 1;
  return true;
}

namespace {

// The slot's texture lists sized to at least textures, then every used texture entry of its model:
// the entry's path := the entry prefix and its file in the format, and the texture loads from the
// load prefix followed by that path.
void LoadUsedTextureEntries(int32_t slot, const char* modelPath, int32_t textures, const char* format,
                            const std::string& entryPrefix, const std::string& loadPrefix) {
  Model3* m = GetModel(slot);
  if (!m) return;
  if (ModelRuntime* runtime = GetModelRuntime(slot))
    SizeModelRuntimeTextures(runtime, std::max(textures, static_cast<int32_t>(runtime->textures.size())));
  for (size_t j = 1; j < m->textures.size() && j < static_cast<size_t>(m->textureCount); ++j) {
    TextureEntry& entry = m->textures[j];
    if (entry.used != 1) continue;
    const int length = std::snprintf(entry.path, sizeof entry.path, format, entryPrefix.c_str(), entry.file);
    if (length < 0 || static_cast<size_t>(length) >= sizeof entry.path) {
      entry.path[0] = '\0';
      Log("*** Load Error *** テクスチャのパスが長すぎるため読み込みませんでした。 (%s)", modelPath);
      continue;
    }
    LoadModelTexture(slot, static_cast<int32_t>(j), (loadPrefix + entry.path).c_str());
  }
}

}  // namespace

void LoadImportedTextures(int32_t slot, const char* modelPath, int32_t textures) {
  LoadUsedTextureEntries(slot, modelPath, textures, "%s%s", ModelFolderOf(modelPath), "");
}

void LoadModelFolderTextures(int32_t slot, const char* modelPath, int32_t textures) {
  const Model3* m = GetModel(slot);
  if (!m) return;
  // The entries' own folder is empty: an entry's path is a backslash and its file.
  LoadUsedTextureEntries(slot, modelPath, textures, "%s\\%s", "", std::string(m->folder) + "\\");
}
