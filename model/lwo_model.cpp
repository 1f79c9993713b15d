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
#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"
#include "platform/win/files.h"

namespace {

constexpr size_t kSurfaceNameCompared = 127;
constexpr float kLwoScale = 10.0f;

// A zero-terminated name padded to even length, inside the reader's bytes; the name ends at their
// end when it has no terminator.
std::string ReadName(ByteCursor& in) {
  const char* at = reinterpret_cast<const char*>(in.Here());
  const size_t length = strnlen(at, in.left());
  std::string name(at, length);
  const size_t taken = length < in.left() ? length + 1 : length;  // and the terminator
  in.SkipUpTo(taken + (taken & 1));
  return name;
}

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
void ReadPolygons(ByteCursor in, std::vector<Polygon>* polygons, std::vector<int32_t>* corners) {
  while (in.left() >= 2) {
    const uint16_t n = in.BigU16();
    if (in.left() < static_cast<size_t>(n) * 2 + 2) return;
    Polygon polygon{static_cast<uint32_t>(corners->size()), n};
    for (uint16_t k = 0; k < n; ++k) corners->push_back(in.BigU16());
    int32_t surface = static_cast<int16_t>(in.BigU16());
    if (surface < 0) {
      surface = -surface;
      if (in.left() >= 2) in.BigU16();  // the detail polygons' count
    }
    polygon.surface = surface;
    polygons->push_back(polygon);
  }
}

// The sub-chunks of a SURF chunk after its name: the colour of the current surface.
void ReadSurfaceChunk(ByteCursor in, std::vector<Surface>* surfaces, size_t* current) {
  const std::string name = ReadName(in);
  for (size_t i = 0; i < surfaces->size(); ++i)
    if (SameName((*surfaces)[i].name, name)) {
      *current = i;
      break;
    }
  while (in.left() >= 6) {
    const bool colour = in.Next("COLR", 4);
    in.SkipUpTo(4);
    const uint16_t size = in.BigU16();
    const size_t inside = std::min<size_t>(size, in.left());
    if (colour && inside >= 3 && *current < surfaces->size()) {
      ByteCursor data = in;
      for (uint8_t& c : (*surfaces)[*current].colour) c = data.U8();
      (*surfaces)[*current].coloured = true;
    }
    in.SkipUpTo(static_cast<size_t>(size) + (size & 1));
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
  ByteCursor head(bytes.data(), bytes.size());
  head.Skip(4);
  const uint32_t formSize = head.BigU32();
  const size_t end = std::min<size_t>(bytes.size(), 8 + static_cast<size_t>(formSize));
  ByteCursor in(bytes.data() + 12, std::max<size_t>(end, 12) - 12);
  size_t current = 0;
  while (in.left() >= 8) {
    const bool points = in.Next("PNTS", 4), names = in.Next("SRFS", 4), polygons = in.Next("POLS", 4),
               surface = in.Next("SURF", 4);
    in.Skip(4);
    const uint32_t size = in.BigU32();
    const bool cut = size > in.left();
    const size_t inside = cut ? in.left() : size;
    ByteCursor data = in.Part(inside);
    if (points) {
      lwo->pointsSeen = true;
      ReserveLarge(&lwo->points, lwo->points.size() + inside / 12);
      for (size_t i = 0; i < inside / 12; ++i) {
        D3DVECTOR p;
        p.x = data.BigF32(), p.y = data.BigF32(), p.z = data.BigF32();
        lwo->points.push_back(p);
      }
    } else if (names) {
      lwo->surfacesSeen = true;
      while (data.left() > 0) {
        Surface s;
        s.name = ReadName(data);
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
    in.SkipUpTo(size & 1);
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

void PutId(ByteWriter& out, const char* id) { out.Bytes(id, 4); }
void PutName(ByteWriter& out, const std::string& name) {
  out.Bytes(name.data(), name.size());
  out.Put(uint8_t{0});
  if (out.size() & 1) out.Put(uint8_t{0});  // every chunk starts at an even offset
}
// A chunk is opened with a place for its size, written when it is closed.
size_t OpenChunk(ByteWriter& out, const char* id) {
  PutId(out, id);
  out.PutBig(uint32_t{0});
  return out.size();
}
void CloseChunk(ByteWriter& out, size_t start) { out.PatchBig(start - 4, static_cast<uint32_t>(out.size() - start)); }
void PutSubChunk(ByteWriter& out, const char* id, std::initializer_list<uint8_t> data) {
  PutId(out, id);
  out.PutBig(static_cast<uint16_t>(data.size()));
  out.Bytes(data);
}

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
  std::vector<uint8_t> bytes;
  ByteWriter out(&bytes);
  const size_t form = OpenChunk(out, "FORM");
  PutId(out, "LWOB");
  size_t chunk = OpenChunk(out, "SRFS");
  for (size_t i = 0; i < surfaces.size(); ++i) PutName(out, name(i));
  CloseChunk(out, chunk);
  chunk = OpenChunk(out, "PNTS");
  for (int32_t p = 0; p < positions; ++p) {
    const D3DVECTOR& v = m->positions[static_cast<size_t>(p)];
    out.PutBig(v.x * 0.1f), out.PutBig(v.y * 0.1f), out.PutBig(v.z * 0.1f);
  }
  CloseChunk(out, chunk);
  chunk = OpenChunk(out, "POLS");
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = m->faces[static_cast<size_t>(f)];
    const int32_t corners = std::min<int32_t>(face.cornerCount, kModelMaxCorners);
    out.PutBig(static_cast<uint16_t>(corners));
    for (int32_t c = 0; c < corners; ++c) out.PutBig(static_cast<uint16_t>(face.corners[c].position));
    out.PutBig(static_cast<uint16_t>(surfaceOf[static_cast<size_t>(f)]));
  }
  CloseChunk(out, chunk);
  for (size_t i = 0; i < surfaces.size(); ++i) {
    chunk = OpenChunk(out, "SURF");
    PutName(out, name(i));
    PutSubChunk(out, "COLR", {static_cast<uint8_t>(surfaces[i].r), static_cast<uint8_t>(surfaces[i].g), static_cast<uint8_t>(surfaces[i].b), 0});
    PutSubChunk(out, "FLAG", {1, 4});  // 260
    PutId(out, "SMAN");
    out.PutBig(uint16_t{4});
    out.PutBig(0.7766715f);  // 44.5 degrees in radians
    PutSubChunk(out, "DIFF", {1, 0});  // 256
    PutSubChunk(out, "TRAN", {0, 0});
    PutSubChunk(out, "SPEC", {0, 0});
    PutSubChunk(out, "GLOS", {0, 0});
    CloseChunk(out, chunk);
  }
  CloseChunk(out, form);
  return WriteFileBytes(path, bytes);
}
