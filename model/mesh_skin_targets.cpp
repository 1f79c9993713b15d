/*
 * Gives skinning direct access to the vertex tables of types 1, 3 and 9, one material at a time.
 * Nothing is copied: the targets point into the tables' own vectors, so they hold only until the
 * slot's table is rebuilt or released. On false the target is left unwritten.
 */
#include "model/cpu_skinning.h"
#include "model/mesh_tables.h"

// The mesh builders' vertex records and skinning's views of them are the same bytes.
static_assert(sizeof(MeshVertex) == sizeof(SkinVertex36) && sizeof(Type1Vertex) == sizeof(SkinVertexType1) &&
              sizeof(FaceRecord) == sizeof(SkinFaceRecord));

namespace {
bool MaterialInTable(int32_t material) { return material >= 0 && material < kMeshTableMaterials; }
// Never reports more elements than are stored: 10 stored against a count of 12 gives 10, and a
// negative count gives 0.
int32_t Smaller(size_t stored, int32_t count) {
  int32_t n = static_cast<int32_t>(stored) < count ? static_cast<int32_t>(stored) : count;
  return n < 0 ? 0 : n;
}
}  // namespace

bool GetType1SkinTarget(int32_t slot, int32_t material, Type1SkinTarget* out) {
  Type1Table* table = GetType1Table(slot);
  if (!table || !MaterialInTable(material)) return false;
  Type1Material& m = table->materials[material];
  out->vertices = reinterpret_cast<SkinVertexType1*>(m.vertices.data());
  out->count = Smaller(m.vertices.size(), m.vertexCount);
  return true;
}

bool GetType3SkinTarget(int32_t slot, int32_t material, Type3SkinTarget* out) {
  Type3Table* table = GetType3Table(slot);
  if (!table || !MaterialInTable(material)) return false;
  Type3Material& m = table->materials[material];
  int32_t count = m.vertexCount;
  // The shortest array sets the count, so one index is valid in all four.
  for (size_t size : {m.positions.size(), m.uvs.size(), m.skin.size(), m.skinnedPositions.size()})
    count = Smaller(size, count);
  out->positions = m.positions.data();
  out->uvs = m.uvs.data();
  out->skin = m.skin.data();
  out->skinned = m.skinnedPositions.data();
  out->vertexCount = count;
  return true;
}

bool GetType9SkinTarget(int32_t slot, int32_t material, Type9SkinTarget* out) {
  Type9Table* table = GetType9Table(slot);
  if (!table || !MaterialInTable(material)) return false;
  Type9Material& m = table->materials[material];
  out->faces = reinterpret_cast<const SkinFaceRecord*>(m.faces.data());
  out->faceCount = Smaller(m.faces.size(), m.faceCount);
  out->vertices = reinterpret_cast<SkinVertex36*>(m.vertices.data());
  // This is the padded capacity, not the welded count: a lone quad reports 6 although 4 vertices
  // are in use.
  out->vertexCapacity = Smaller(m.vertices.size(), m.vertexCapacity);
  return true;
}
