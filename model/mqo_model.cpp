// Metasequoia text models (.mqo): the materials with their colours and textures, and the vertices
// and faces of every object. ReadMqoModel is tolerant: it takes what it knows and passes over the
// rest (the tests hold it against a strict reader of their own, tests/support/mqo_checked.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_import_common.h"
#include "model/model_importers.h"
#include "model/model_store.h"
#include "model/names_from_files.h"

namespace {

constexpr int32_t kMaxObjectVertices = 160000;
constexpr float kMqoScale = 0.1f;

// A line's tokens, one at a time: separated by blanks or tabs; a token that begins with a double
// quote runs to the next one (quotes removed); a token holding "(" runs to its matching ")"
// whatever is inside. The vertex and face lists read their lines' tokens as they go, without a
// list of them.
class TokenCursor {
 public:
  explicit TokenCursor(std::string_view line) : line_(line) {}

  bool Next(std::string_view* token) {
    const std::string_view line = line_;
    const size_t n = line.size();
    size_t i = i_;
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) {
      i_ = n;
      return false;
    }
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? n : close;
      *token = line.substr(i + 1, end - i - 1);
      i_ = end + 1;
      return true;
    }
    const size_t start = i;
    // Outside parentheses a blank ends the token; inside, a double quote runs to the next one,
    // and the ")" that closes the outer "(" ends the token.
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '(') ++i;
    if (i < n && line[i] == '(') {
      int depth = 1;
      for (++i; i < n;) {
        const char c = line[i];
        if (c == '"') {
          const size_t close = line.find('"', i + 1);
          i = close == std::string_view::npos ? n : close + 1;
          continue;
        }
        ++i;
        if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) break;
      }
    }
    *token = line.substr(start, i - start);
    i_ = i;
    return true;
  }

 private:
  std::string_view line_;
  size_t i_ = 0;
};

void Tokenise(std::string_view line, std::vector<std::string_view>* tokens) {
  tokens->clear();
  TokenCursor cursor(line);
  std::string_view token;
  while (cursor.Next(&token)) tokens->push_back(token);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The text inside the token's outer parentheses ("" without them).
std::string_view Inside(std::string_view token) {
  const size_t open = token.find('(');
  if (open == std::string_view::npos) return {};
  const size_t close = token.rfind(')');
  return token.substr(open + 1, (close == std::string_view::npos || close < open ? token.size() : close) - open - 1);
}

// Up to count numbers separated by blanks; what is missing or no number reads as 0. The count read.
int32_t Numbers(std::string_view text, float* values, int32_t count) {
  int32_t got = 0;
  size_t i = 0;
  while (got < count) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    size_t used = 0;
    ParseFloatPrefix(text.substr(i), &values[got], &used);
    ++got;
    i += used;  // a number holds no blank; what follows it up to the next blank is passed over
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
  }
  for (int32_t k = got; k < count; ++k) values[k] = 0;
  return got;
}

// The last component of a texture name: after the last '\' or '/', found by character.
std::string LastComponent(std::string_view name) {
  const std::string whole(name);
  return whole.substr(ModelFolderOf(whole.c_str()).size());
}

struct MqoReader {
  Model3* m;
  const char* path;
  TextLines lines;
  std::vector<std::string_view> tokens;
  int32_t chunkMaterials = 0;  // materials of the Material chunk
  int32_t objects = 0;
  int32_t highestMaterial = -1;  // highest M() naming a material of the chunk
  int32_t highestTextured = -1;
  int32_t droppedFaces = 0;

  bool NextTokens() {
    std::string_view line;
    if (!lines.Next(&line)) return false;
    Tokenise(line, &tokens);
    return true;
  }

  void ReadMaterials(int32_t count) {
    SizeTextures(m, std::min(count, kModelMaxMaterials) + 1);
    SizeMaterials(m, std::max(1, std::min(count, kModelMaxMaterials)));
    for (int32_t j = 0; j < count; ++j) {
      if (!NextTokens()) return;
      if (!tokens.empty() && StartsWith(tokens[0], "}")) return;
      if (j >= kModelMaxMaterials) continue;  // past the record's room
      ModelMaterial& material = m->materials[static_cast<size_t>(j)];
      InitMaterial(&material);
      if (!tokens.empty()) CopyCp932Text(material.name, sizeof material.name, std::string(tokens[0]).c_str());
      chunkMaterials = j + 1;
      for (size_t t = 1; t < tokens.size(); ++t) {
        if (StartsWith(tokens[t], "col")) {
          float c[4];
          Numbers(Inside(tokens[t]), c, 4);
          for (int k = 0; k < 4; ++k) material.colour[k] = c[k] * 255.0f;
        } else if (StartsWith(tokens[t], "tex")) {
          std::string_view name = Inside(tokens[t]);
          if (!name.empty() && name.front() == '"') name.remove_prefix(1);
          name = name.substr(0, name.find('"'));
          TextureEntry& entry = m->textures[static_cast<size_t>(j) + 1];
          if (SetImportedTextureFile(&entry, LastComponent(name).c_str(), path)) {
            material.textureIndex = j + 1;
            material.textureOn = 1;
            highestTextured = std::max(highestTextured, j);
          }
        }
      }
    }
  }

  void ReadFace(std::string_view line) {
    TokenCursor cursor(line);
    std::string_view token;
    if (!cursor.Next(&token) || token.empty()) return;  // an empty quoted token ("") has no count
    const int32_t corners = token[0] - '0';
    if (corners < 2 || corners > 4) return;
    int32_t material = 0;
    std::string_view v, uv;
    while (cursor.Next(&token)) {
      if (StartsWith(token, "V(")) v = Inside(token);
      else if (StartsWith(token, "M(")) material = static_cast<int32_t>(ParseLeadingFloat(Inside(token)));
      else if (StartsWith(token, "UV(")) uv = Inside(token);
    }
    float indices[4], uvs[8];
    if (Numbers(v, indices, corners) < corners) {
      ++droppedFaces;
      return;
    }
    ModelFace face{};
    face.cornerCount = static_cast<uint8_t>(corners);
    for (int32_t k = 0; k < corners; ++k) {
      const double index = static_cast<double>(indices[k]) + base;
      if (!(indices[k] >= 0) || index >= m->positionCount) {
        ++droppedFaces;
        return;
      }
      face.corners[k].position = static_cast<int32_t>(index);
    }
    Numbers(uv, uvs, corners * 2);
    if (material >= 0 && material < chunkMaterials) {
      highestMaterial = std::max(highestMaterial, material);
    } else {
      material = 0;
    }
    face.material = material;
    for (int32_t k = 0; k < corners; ++k) {
      face.corners[k].uv = m->uvCount++;
      m->uvs.push_back({uvs[2 * k], uvs[2 * k + 1]});
    }
    m->faces.push_back(face);
  }

  static float ParseLeadingFloat(std::string_view text) {
    float value = 0;
    size_t used = 0;
    ParseFloatPrefix(TrimBlanks(text), &value, &used);
    return value;
  }

  void ReadObject() {
    const int32_t object = objects++;
    base = m->positionCount;
    int32_t depth = 1;
    while (depth > 0 && NextTokens()) {
      if (tokens.empty()) continue;
      const std::string_view key = tokens[0];
      if (key == "mirror") {
        if (object < kModelMaxMaterials) {
          SizeMaterials(m, object + 1);
          m->materials[static_cast<size_t>(object)].mirror = 1;
        }
      } else if (key == "vertex") {
        const int32_t count = tokens.size() > 1 ? static_cast<int32_t>(ParseLeadingFloat(tokens[1])) : 0;
        if (count > kMaxObjectVertices) return;  // the rest of the object is read at the outer level
        ++depth;
        // Room for the list, bounded by what the rest of the file can hold (a line is at least 6 bytes).
        ReserveLarge(&m->positions, m->positions.size() + std::min<size_t>(static_cast<size_t>(std::max(count, 0)), lines.remainingBytes() / 6));
        std::string_view line;
        for (int32_t i = 0; i < count && lines.Next(&line); ++i) {
          float p[3] = {0, 0, 0};
          TokenCursor cursor(line);
          std::string_view token;
          for (size_t k = 0; k < 3 && cursor.Next(&token); ++k) p[k] = ParseLeadingFloat(token);
          m->positions.push_back({kMqoScale * p[0], kMqoScale * p[1], -kMqoScale * p[2]});
          ++m->positionCount;
        }
      } else if (key == "face") {
        const int32_t count = tokens.size() > 1 ? static_cast<int32_t>(ParseLeadingFloat(tokens[1])) : 0;
        ++depth;
        const size_t room = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), lines.remainingBytes() / 8);
        ReserveLarge(&m->faces, m->faces.size() + room);
        ReserveLarge(&m->uvs, m->uvs.size() + room * 3);
        std::string_view line;
        for (int32_t i = 0; i < count && lines.Next(&line); ++i) ReadFace(line);
      } else if (key == "BVertex") {
        return;  // binary vertex lists are not read
      } else if (StartsWith(key, "}")) {
        --depth;
      }
    }
  }

  int32_t base = 0;
};

}  // namespace

bool ReadMqoModel(int32_t slot, const char* path) {
  std::vector<uint8_t> bytes;
  Model3* target = ReadImportedFile(slot, path, &bytes);
  if (!target) return false;
  std::unique_ptr<Model3> parsed = NewParsedModel(*target, path);
  Model3* m = parsed.get();
  MqoReader r{m, path, TextLines(bytes.data(), bytes.size(), false), {}};
  m->colours.assign(1, ModelColour{255, 255, 255, 255});
  m->colourCount = 1;
  m->uvs.assign(1, ModelUv{0, 0});
  m->uvCount = 1;
  m->materialCount = 0;
  m->textureCount = 1;
  m->positions.clear();
  m->positionCount = 0;
  std::string_view line;
  for (int i = 0; i < 2 && r.lines.Next(&line); ++i) {
  }
  while (r.NextTokens()) {
    if (r.tokens.empty()) continue;
    const std::string_view key = r.tokens[0];
    if (StartsWith(key, "eof") || StartsWith(key, "Eof")) break;
    if (key == "Material") {
      r.ReadMaterials(r.tokens.size() > 1 ? static_cast<int32_t>(MqoReader::ParseLeadingFloat(r.tokens[1])) : 0);
    } else if (key == "Object") {
      r.ReadObject();
    }
  }
  if (r.lines.tooLong()) return RefuseModelFile(path, "mqo ファイルに 64KB を超える行があります。");
  if (r.droppedFaces > 0) Log("*** Load Error *** mqo の面 %d 個を読み飛ばしました。 (%s)", r.droppedFaces, path);
  m->faceCount = static_cast<int32_t>(m->faces.size());
  m->materialCount = std::min(std::max(r.objects, r.highestMaterial + 1), kModelMaxMaterials);
  SizeMaterials(m, std::max(m->materialCount, 1));
  for (ModelMaterial& material : m->materials) material.uvMappingMode = 10;  // the UVs stay as read
  m->textureCount = static_cast<int16_t>(r.highestTextured >= 0 ? r.highestTextured + 2 : 1);
  SizeTextures(m, m->textureCount);
  CommitImportedModel(target, m);
  LoadModelFolderTextures(slot, path, GetModel(slot)->textureCount);
  return true;
}
