// .rok text models: one value per line in sections of points, edges, faces (three or four edges
// each, with a palette colour) and a 13-colour palette. A face's corners are found by walking its
// edges.
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "core/frame_timing.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_import_common.h"
#include "model/model_importers.h"
#include "model/model_store.h"

namespace {

constexpr int32_t kPaletteEntries = 13;
// Applied when points are copied into the model, not while reading: a coordinate of 1.5 becomes
// 15.
constexpr float kRokScale = 10.0f;

struct RokEdge {
  int32_t a, b;  // 0-based points
};

// For a triangle edges[3] stays 0 and is not used. The colour is kept as the file has it, 0 to 13,
// and is mapped to a palette entry later.
struct RokFace {
  int32_t corners;
  int32_t colour;
  int32_t edges[4];  // 0-based
};

// Reads forward through the lines and does not go back, so the sections must come in the order
// points, edges, faces, palette. Each section is checked against the one before it, which must be
// complete by then: edges against the points, faces against the edges. ReadRokModel relies on
// these checks and indexes the arrays without testing again.
class RokReader {
 public:
  RokReader(const std::vector<uint8_t>& bytes) : lines_(bytes.data(), bytes.size(), true) {}

  // The whole file; false with the reason when a section check fails.
  bool Read(const char** reason) {
    if (!SkipTo("POINT")) return Refuse(reason, "rok ファイルに POINT がありません。");
    // Room for the points, at most three quarters of the file's size (a point takes 8 lines).
    ReserveLarge(&points, lines_.remainingBytes() / 16);
    for (;;) {
      std::string_view line;
      if (!Next(&line)) return Refuse(reason, "rok ファイルが点の途中で終わっています。");
      if (line == "LINE0") break;
      int32_t number = 0;
      // Numbers must run 1, 2, 3 without gaps, so that point n is element n - 1. After four points
      // the next number has to be 5.
      if (!ParseInt(line, &number) || number != static_cast<int32_t>(points.size()) + 1)
        return Refuse(reason, "rok ファイルの点の番号が順になっていません。");
      float xyz[3];
      if (!Pass(4) || !Number(&xyz[0]) || !Number(&xyz[1]) || !Number(&xyz[2])) return Refuse(reason, "rok ファイルの点が読めません。");
      // The y axis changes sign here: (1, 2, 3) is stored as (1, -2, 3).
      points.push_back({xyz[0], -xyz[1], xyz[2]});
    }
    if (points.empty()) return Refuse(reason, "rok ファイルに点がありません。");
    for (;;) {
      std::string_view line;
      if (!Next(&line)) return Refuse(reason, "rok ファイルが線の途中で終わっています。");
      if (line == "FACE0") break;
      int32_t a = 0, b = 0;
      // Both ends are checked while still 1-based; the subtraction below then gives valid elements
      // of points.
      if (!ParseInt(line, &a) || !Int(&b) || !Pass(2) || !Point(a) || !Point(b))
        return Refuse(reason, "rok ファイルの線の点の番号が範囲外です。");
      edges.push_back({a - 1, b - 1});
    }
    if (edges.empty()) return Refuse(reason, "rok ファイルに線がありません。");
    for (;;) {
      std::string_view line;
      if (!Next(&line)) return Refuse(reason, "rok ファイルが面の途中で終わっています。");
      if (line == "END00") break;
      RokFace face{};
      int32_t number = 0;
      if (!ParseInt(line, &face.corners) || (face.corners != 3 && face.corners != 4))
        return Refuse(reason, "rok ファイルの面の角の数が 3 でも 4 でもありません。");
      // Both 0 and 13 are accepted, one value more than the palette has entries; ReadRokModel
      // gives 13 its own treatment.
      if (!Int(&face.colour) || face.colour < 0 || face.colour > kPaletteEntries)
        return Refuse(reason, "rok ファイルの面の色番号が範囲外です。");
      if (!Int(&number) || number != static_cast<int32_t>(faces.size()) + 1)
        return Refuse(reason, "rok ファイルの面の番号が順になっていません。");
      for (int32_t k = 0; k < face.corners; ++k) {
        int32_t edge = 0;
        if (!Int(&edge) || edge < 1 || edge > static_cast<int32_t>(edges.size()))
          return Refuse(reason, "rok ファイルの面の線の番号が範囲外です。");
        face.edges[k] = edge - 1;
      }
      faces.push_back(face);
    }
    if (faces.empty()) return Refuse(reason, "rok ファイルに面がありません。");
    if (!SkipTo("PALC0")) return Refuse(reason, "rok ファイルに PALC0 がありません。");
    int32_t size = 0;
    if (!Int(&size) || size != kPaletteEntries || !Pass(1)) return Refuse(reason, "rok ファイルのパレットが 13 色ではありません。");
    int32_t entries = 0;
    for (;;) {
      std::string_view line;
      if (!Next(&line)) return Refuse(reason, "rok ファイルに ENDP0 がありません。");
      if (line == "ENDP0") break;
      float s[6];
      // The test on entries refuses a fourteenth record before the code below could store it past
      // the end of the palette.
      if (!ParseFloat(line, &s[0]) || !Number(&s[1]) || !Number(&s[2]) || !Number(&s[3]) || !Number(&s[4]) || !Number(&s[5]) ||
          !Pass(1) || entries >= kPaletteEntries)
        return Refuse(reason, "rok ファイルのパレットが 13 色ではありません。");
      // Counting up before storing fills entries 1 to 13 and leaves the grey in entry 0, so the
      // file's colour 0 is palette entry 1.
      ++entries;
      // Each channel is the mean of two file values, scaled from 0..255 to 0..1. For example, 200
      // and 100 give 300 / 510, about 0.588, the same as 150 / 255.
      for (int c = 0; c < 3; ++c) palette[entries][c] = (s[c] + s[c + 3]) / 510.0f;
    }
    if (entries != kPaletteEntries) return Refuse(reason, "rok ファイルのパレットが 13 色ではありません。");
    return true;
  }

  std::vector<D3DVECTOR> points;
  std::vector<RokEdge> edges;
  std::vector<RokFace> faces;
  float palette[kPaletteEntries + 1][3] = {{128.0f / 255, 128.0f / 255, 128.0f / 255}};  // entry 0: grey

 private:
  // Returns false in every case, so a failed check can set the reason and leave Read in one
  // statement.
  static bool Refuse(const char** reason, const char* text) {
    *reason = text;
    return false;
  }
  bool Next(std::string_view* line) {
    if (!lines_.Next(line)) return false;
    *line = TrimBlanks(*line);
    return true;
  }
  // Consumes the keyword line as well, so the next read gives the first line of the section. If
  // the keyword is absent, the rest of the file is used up.
  bool SkipTo(std::string_view keyword) {
    std::string_view line;
    while (Next(&line))
      if (line == keyword) return true;
    return false;
  }
  bool Pass(int n) {
    std::string_view line;
    for (int i = 0; i < n; ++i)
      if (!Next(&line)) return false;
    return true;
  }
  bool Number(float* value) {
    std::string_view line;
    return Next(&line) && ParseFloat(line, value);
  }
  bool Int(int32_t* value) {
    std::string_view line;
    return Next(&line) && ParseInt(line, value);
  }
  bool Point(int32_t number) const { return number >= 1 && number <= static_cast<int32_t>(points.size()); }

  TextLines lines_;
};

}  // namespace

// Builds a separate model and hands it to the target in the last steps. A file that the reader
// refuses returns before that model is even created.
bool ReadRokModel(int32_t slot, const char* path) {
  std::vector<uint8_t> bytes;
  Model3* target = ReadImportedFile(slot, path, &bytes);
  if (!target) return false;
  RokReader rok(bytes);
  const char* reason = "";
  if (!rok.Read(&reason)) return RefuseModelFile(path, reason);

  std::unique_ptr<Model3> parsed = NewParsedModel(*target, path);
  Model3* m = parsed.get();
  const size_t slots = rok.faces.size() * 4;  // four per face, a triangle's fourth unused
  ReserveLarge(&m->positions, slots);
  m->positions.assign(slots, D3DVECTOR{0, 0, 0});
  ReserveLarge(&m->colours, slots);
  m->colours.assign(slots, ModelColour{0, 0, 0, 0});
  ReserveLarge(&m->faces, rok.faces.size());
  m->faces.resize(rok.faces.size());
  for (size_t j = 0; j < rok.faces.size(); ++j) {
    const RokFace& f = rok.faces[j];
    const RokEdge& e1 = rok.edges[static_cast<size_t>(f.edges[0])];
    const RokEdge& e2 = rok.edges[static_cast<size_t>(f.edges[1])];
    // With edges 5-7, 7-9 and 9-2, the first two share 7, so p becomes 5, 7, 9 and then 2. The
    // direction in which an edge is stored does not matter, and the fourth edge of a quad is not
    // needed. For a triangle p[3] stays unset and the corner loop stops before it.
    int32_t p[4];
    // Edge 1 runs from the point it does not share with edge 2 to the one it shares.
    if (e1.a == e2.a || e1.a == e2.b) p[0] = e1.b, p[1] = e1.a;
    else p[0] = e1.a, p[1] = e1.b;
    p[2] = p[1] == e2.a ? e2.b : e2.a;
    if (f.corners == 4) {
      const RokEdge& e3 = rok.edges[static_cast<size_t>(f.edges[2])];
      p[3] = p[2] == e3.a ? e3.b : e3.a;
    }
    // Colour 13 has no entry of its own in the file's palette: it shows the preset grey.
    const float* c = rok.palette[f.colour == kPaletteEntries ? 0 : f.colour + 1];
    ModelFace& face = m->faces[j];
    face = ModelFace{};
    face.cornerCount = static_cast<uint8_t>(f.corners);
    for (int32_t k = 0; k < f.corners; ++k) {
      // Faces share no positions: face 2 owns slots 8 to 11. This lets each face have its own
      // colour at the same index.
      const int32_t index = static_cast<int32_t>(4 * j) + k;
      const D3DVECTOR& point = rok.points[static_cast<size_t>(p[k])];
      m->positions[static_cast<size_t>(index)] = {kRokScale * point.x, kRokScale * point.y, kRokScale * point.z};
      m->colours[static_cast<size_t>(index)] = {c[0] * 255.0f, c[1] * 255.0f, c[2] * 255.0f, 255.0f};
      face.corners[k].position = face.corners[k].colour = index;
    }
  }
  m->positionCount = m->colourCount = static_cast<int32_t>(slots);
  m->faceCount = static_cast<int32_t>(rok.faces.size());
  // The file has no texture coordinates; one zero pair is stored, and the corners' indexes stay as
  // ModelFace{} set them.
  m->uvs.assign(1, ModelUv{0, 0});
  m->uvCount = 1;
  for (ModelMaterial& material : m->materials) material.doubleSided = 1;
  m->materials[0].fillMode = 3;
  // The palette colours are stored, but the vertex-colour flag stays 0: the faces show the
  // material colour. The file gives no normals and none are made.
  SizePerPositionArrays(m);
  m->rebuildRequest = 1;
  CommitParsedModel(target, m);
  TimerResetRequest();
  return true;
}
