// LightWave objects (IFF form "LWOB", big-endian): points, polygons and the surfaces' colours in,
// and a model written back as such a file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_import_common.h"
#include "model/model_importers.h"
#include "model/model_store.h"
#include "model/polygon_triangulation.h"
#include "platform/win/files.h"

namespace {

constexpr size_t kSurfaceNameCompared = 127;
constexpr float kLwoScale = 10.0f;

// A big-endian view of the file's bytes between two offsets.
class BigEndian {
 public:
  BigEndian(const uint8_t* data, size_t begin, size_t end) : data_(data), pos_(begin), end_(end) {}
  size_t position() const { return pos_; }
  size_t remaining() const { return end_ - pos_; }
  uint8_t U8() { return data_[pos_++]; }
  uint16_t U16() {
    const uint16_t v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    const uint32_t v = static_cast<uint32_t>(data_[pos_]) << 24 | static_cast<uint32_t>(data_[pos_ + 1]) << 16 |
                       static_cast<uint32_t>(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
    pos_ += 4;
    return v;
  }
  float F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  bool Id(const char* id) const { return remaining() >= 4 && std::memcmp(data_ + pos_, id, 4) == 0; }
  // A zero-terminated name padded to even length, inside the view; the view ends at its end when
  // it has no terminator.
  std::string Name() {
    const size_t begin = pos_;
    while (pos_ < end_ && data_[pos_] != 0) ++pos_;
    std::string name(reinterpret_cast<const char*>(data_ + begin), pos_ - begin);
    if (pos_ < end_) ++pos_;
    if (((pos_ - begin) & 1) && pos_ < end_) ++pos_;
    return name;
  }
  void Skip(size_t n) { pos_ += std::min(n, remaining()); }

 private:
  const uint8_t* data_;
  size_t pos_, end_;
};

struct Surface {
  std::string name;
  uint8_t colour[3] = {128, 128, 128};  // grey until a COLR sets it
  bool coloured = false;
};

// A polygon's corners are a run of the shared corner list.
struct Polygon {
  uint32_t first;
  uint16_t count;
  int32_t surface = 0;  // 1-based
};

bool SameName(const std::string& a, const std::string& b) {
  return a.compare(0, kSurfaceNameCompared, b, 0, kSurfaceNameCompared) == 0;
}

// Polygons of a POLS chunk: corner count, point indices (unsigned), surface number. A negative
// surface is followed by the count of the detail polygons after it, which are read as ordinary
// polygons. A polygon running past the chunk ends it.
void ReadPolygons(BigEndian in, std::vector<Polygon>* polygons, std::vector<int32_t>* corners) {
  while (in.remaining() >= 2) {
    const uint16_t n = in.U16();
    if (in.remaining() < static_cast<size_t>(n) * 2 + 2) return;
    Polygon polygon{static_cast<uint32_t>(corners->size()), n};
    for (uint16_t k = 0; k < n; ++k) corners->push_back(in.U16());
    int32_t surface = static_cast<int16_t>(in.U16());
    if (surface < 0) {
      surface = -surface;
      if (in.remaining() >= 2) in.U16();  // the detail polygons' count
    }
    polygon.surface = surface;
    polygons->push_back(polygon);
  }
}

// The sub-chunks of a SURF chunk after its name: the colour of the current surface.
void ReadSurfaceChunk(BigEndian in, std::vector<Surface>* surfaces, size_t* current) {
  const std::string name = in.Name();
  for (size_t i = 0; i < surfaces->size(); ++i)
    if (SameName((*surfaces)[i].name, name)) {
      *current = i;
      break;
    }
  while (in.remaining() >= 6) {
    const bool colour = in.Id("COLR");
    in.Skip(4);
    const uint16_t size = in.U16();
    const size_t inside = std::min<size_t>(size, in.remaining());
    if (colour && inside >= 3 && *current < surfaces->size()) {
      BigEndian data = in;
      for (uint8_t& c : (*surfaces)[*current].colour) c = data.U8();
      (*surfaces)[*current].coloured = true;
    }
    in.Skip(static_cast<size_t>(size) + (size & 1));
  }
  ++*current;
}

}  // namespace

namespace {

struct LwoContent {
  std::vector<Surface> surfaces;
  std::vector<D3DVECTOR> points;
  std::vector<Polygon> polygons;
  std::vector<int32_t> corners;
  bool surfacesSeen = false, pointsSeen = false, polygonsSeen = false;
};

// The chunks of the form, in order. A chunk cut short by the end of the form or the file is read
// for its whole records and ends the read. False (with the reason) for more than 256 surfaces.
bool ReadChunks(const std::vector<uint8_t>& bytes, LwoContent* lwo, const char** reason) {
  const uint32_t formSize = static_cast<uint32_t>(bytes[4]) << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7];
  const size_t end = std::min<size_t>(bytes.size(), 8 + static_cast<size_t>(formSize));
  BigEndian in(bytes.data(), 12, std::max<size_t>(end, 12));
  size_t current = 0;
  while (in.remaining() >= 8) {
    const size_t at = in.position();
    const bool points = in.Id("PNTS"), names = in.Id("SRFS"), polygons = in.Id("POLS"), surface = in.Id("SURF");
    in.Skip(4);
    const uint32_t size = in.U32();
    const bool cut = size > in.remaining();
    const size_t inside = cut ? in.remaining() : size;
    BigEndian data(bytes.data(), at + 8, at + 8 + inside);
    if (points) {
      lwo->pointsSeen = true;
      ReserveLarge(&lwo->points, lwo->points.size() + inside / 12);
      for (size_t i = 0; i < inside / 12; ++i) {
        D3DVECTOR p;
        p.x = data.F32(), p.y = data.F32(), p.z = data.F32();
        lwo->points.push_back(p);
      }
    } else if (names) {
      lwo->surfacesSeen = true;
      while (data.remaining() > 0) {
        Surface s;
        s.name = data.Name();
        if (lwo->surfaces.size() >= static_cast<size_t>(kModelMaxMaterials)) {
          *reason = "LWOB の面の種類が 256 を超えています。";
          return false;
        }
        lwo->surfaces.push_back(std::move(s));
      }
    } else if (polygons) {
      lwo->polygonsSeen = true;
      ReserveLarge(&lwo->polygons, lwo->polygons.size() + inside / 10);  // a triangle takes 10 bytes
      ReserveLarge(&lwo->corners, lwo->corners.size() + inside / 2);
      ReadPolygons(data, &lwo->polygons, &lwo->corners);
    } else if (surface) {
      ReadSurfaceChunk(data, &lwo->surfaces, &current);
    }
    if (cut) break;
    in.Skip(static_cast<size_t>(size) + (size & 1));
  }
  return true;
}

// Appends one face of the polygon's corners (at most four) with the surface's material and colour.
void AppendFace(Model3* m, const int32_t* corners, int32_t count, int32_t material, const ModelColour& colour) {
  ModelFace face{};
  face.cornerCount = static_cast<uint8_t>(count);
  face.material = material;
  const int32_t index = m->colourCount++;
  m->colours.push_back(colour);
  for (int32_t k = 0; k < count; ++k) {
    face.corners[k].position = corners[k];
    face.corners[k].colour = index;
  }
  m->faces.push_back(face);
}

}  // namespace

bool ReadLwoModel(int32_t slot, const char* path) {
  std::vector<uint8_t> bytes;
  Model3* target = ReadImportedFile(slot, path, &bytes);
  if (!target) return false;
  if (bytes.size() < 12 || bytes[0] != 'F' || std::memcmp(bytes.data() + 8, "LWOB", 4) != 0)
    return RefuseModelFile(path, "LWOB 形式のファイルではありません。");
  LwoContent lwo;
  const char* reason = nullptr;
  if (!ReadChunks(bytes, &lwo, &reason)) return RefuseModelFile(path, reason);
  if (!lwo.surfacesSeen || !lwo.pointsSeen || !lwo.polygonsSeen)
    return RefuseModelFile(path, "LWOB ファイルに SRFS, PNTS, POLS のどれかがありません。");

  std::unique_ptr<Model3> parsed = NewParsedModel(*target, path);
  Model3* m = parsed.get();
  const int32_t surfaces = static_cast<int32_t>(lwo.surfaces.size());
  m->materialCount = surfaces;
  SizeMaterials(m, std::max(surfaces, 1));
  // Surfaces of equal colour share the last material of that colour.
  std::vector<int32_t> materialOf(static_cast<size_t>(surfaces));
  for (int32_t i = 0; i < surfaces; ++i) {
    const uint8_t* c = lwo.surfaces[static_cast<size_t>(i)].colour;
    float* colour = m->materials[static_cast<size_t>(i)].colour;
    colour[0] = c[0], colour[1] = c[1], colour[2] = c[2], colour[3] = 255;
    for (int32_t j = 0; j < surfaces; ++j)
      if (std::memcmp(lwo.surfaces[static_cast<size_t>(j)].colour, c, 3) == 0) materialOf[static_cast<size_t>(i)] = j;
  }
  m->positionCount = static_cast<int32_t>(lwo.points.size());
  ReserveLarge(&m->positions, lwo.points.size());
  m->positions.resize(lwo.points.size());
  for (size_t i = 0; i < lwo.points.size(); ++i)
    m->positions[i] = {lwo.points[i].x * kLwoScale, lwo.points[i].y * kLwoScale, lwo.points[i].z * kLwoScale};

  ReserveLarge(&m->faces, lwo.polygons.size());
  ReserveLarge(&m->colours, lwo.polygons.size());
  int32_t skipped = 0;
  for (const Polygon& polygon : lwo.polygons) {
    const int32_t n = polygon.count;
    const int32_t* corners = lwo.corners.data() + polygon.first;
    const bool inside = std::all_of(corners, corners + n, [&](int32_t p) { return p < m->positionCount; });
    if (n == 0 || !inside || polygon.surface < 1 || polygon.surface > surfaces) {
      ++skipped;
      continue;
    }
    const uint8_t* c = lwo.surfaces[static_cast<size_t>(polygon.surface - 1)].colour;
    const int32_t material = materialOf[static_cast<size_t>(polygon.surface - 1)];
    const ModelColour colour{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 255.0f};
    if (n <= kModelMaxCorners) {
      AppendFace(m, corners, n, material, colour);
      continue;
    }
    const std::vector<int32_t> polygonCorners(corners, corners + n);
    for (const std::array<int32_t, 3>& t : TriangulatePolygon(lwo.points, polygonCorners)) {
      const int32_t triangle[3] = {corners[t[0]], corners[t[1]], corners[t[2]]};
      AppendFace(m, triangle, 3, material, colour);
    }
  }
  if (skipped > 0) Log("*** Load Error *** LWOB の多角形 %d 個を読み飛ばしました。 (%s)", skipped, path);
  m->faceCount = static_cast<int32_t>(m->faces.size());
  m->modelColour[0] = m->modelColour[1] = m->modelColour[2] = m->modelColour[3] = 255.0f;
  CommitImportedModel(target, m);
  return true;
}

namespace {

class BigEndianWriter {
 public:
  std::vector<uint8_t> bytes;
  void Id(const char* id) { bytes.insert(bytes.end(), id, id + 4); }
  void U16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    U32(bits);
  }
  void Name(const std::string& name) {
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    if (bytes.size() & 1) bytes.push_back(0);  // every chunk starts at an even offset
  }
  // A chunk is opened with a place for its size, written when it is closed.
  size_t Open(const char* id) {
    Id(id);
    U32(0);
    return bytes.size();
  }
  void Close(size_t start) {
    const uint32_t size = static_cast<uint32_t>(bytes.size() - start);
    for (int i = 0; i < 4; ++i) bytes[start - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
  }
  void SubChunk(const char* id, std::initializer_list<uint8_t> data) {
    Id(id);
    U16(static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data);
  }
};

constexpr int32_t kLwoMaxPositions = 65536;

}  // namespace

bool WriteLwoModel(int32_t slot, const char* path) {
  const Model3* m = GetModel(slot);
  if (!m || !path) return false;
  const int32_t positions = std::max(0, std::min(m->positionCount, static_cast<int32_t>(m->positions.size())));
  if (positions > kLwoMaxPositions) {
    Log("*** Save Error *** LWOB の頂点は %d 個までです。 (%s)", kLwoMaxPositions, path);
    return false;
  }
  const int32_t faces = std::max(0, std::min(m->faceCount, static_cast<int32_t>(m->faces.size())));
  // One surface per colour, numbered from 1 in the order the faces first show it.
  struct Colour {
    int32_t r, g, b;
  };
  std::vector<Colour> surfaces;
  std::vector<int32_t> surfaceOf(static_cast<size_t>(faces));
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = m->faces[static_cast<size_t>(f)];
    const int32_t ci = face.corners[0].colour;
    const ModelColour c = ci >= 0 && ci < m->colourCount && static_cast<size_t>(ci) < m->colours.size()
                              ? m->colours[static_cast<size_t>(ci)]
                              : ModelColour{255, 255, 255, 255};
    const Colour key{static_cast<int32_t>(c.r), static_cast<int32_t>(c.g), static_cast<int32_t>(c.b)};
    size_t s = 0;
    while (s < surfaces.size() && (surfaces[s].r != key.r || surfaces[s].g != key.g || surfaces[s].b != key.b)) ++s;
    if (s == surfaces.size()) surfaces.push_back(key);
    surfaceOf[static_cast<size_t>(f)] = static_cast<int32_t>(s) + 1;
  }
  auto name = [](size_t i) { return "QZ" + std::to_string(i); };
  BigEndianWriter out;
  const size_t form = out.Open("FORM");
  out.Id("LWOB");
  size_t chunk = out.Open("SRFS");
  for (size_t i = 0; i < surfaces.size(); ++i) out.Name(name(i));
  out.Close(chunk);
  chunk = out.Open("PNTS");
  for (int32_t p = 0; p < positions; ++p) {
    const D3DVECTOR& v = m->positions[static_cast<size_t>(p)];
    out.F32(v.x * 0.1f), out.F32(v.y * 0.1f), out.F32(v.z * 0.1f);
  }
  out.Close(chunk);
  chunk = out.Open("POLS");
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = m->faces[static_cast<size_t>(f)];
    const int32_t corners = std::min<int32_t>(face.cornerCount, kModelMaxCorners);
    out.U16(static_cast<uint32_t>(corners));
    for (int32_t c = 0; c < corners; ++c) out.U16(static_cast<uint32_t>(face.corners[c].position) & 0xFFFF);
    out.U16(static_cast<uint32_t>(surfaceOf[static_cast<size_t>(f)]));
  }
  out.Close(chunk);
  for (size_t i = 0; i < surfaces.size(); ++i) {
    chunk = out.Open("SURF");
    out.Name(name(i));
    out.SubChunk("COLR", {static_cast<uint8_t>(surfaces[i].r), static_cast<uint8_t>(surfaces[i].g), static_cast<uint8_t>(surfaces[i].b), 0});
    out.SubChunk("FLAG", {1, 4});  // 260
    out.Id("SMAN");
    out.U16(4);
    out.F32(0.7766715f);  // 44.5 degrees in radians
    out.SubChunk("DIFF", {1, 0});  // 256
    out.SubChunk("TRAN", {0, 0});
    out.SubChunk("SPEC", {0, 0});
    out.SubChunk("GLOS", {0, 0});
    out.Close(chunk);
  }
  out.Close(form);
  FILE* file = FileOpen(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) == out.bytes.size();
  return std::fclose(file) == 0 && written;
}
