// The D3DX mesh: vertex, index and attribute buffers in system memory, its vertex-format clone,
// the attribute sort and its table, and drawing one attribute's faces through the device.
#include "platform/d3d/d3dx_mesh.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/d3d/d3d_vertex_layout.h"

namespace {

// No mesh of a work comes near this; a larger one is refused rather than allocated.
constexpr uint64_t kMaxMeshBytes = 1ull << 30;

// A buffer of bytes in system memory with the resource interface's bookkeeping, for vertices or
// indices. Lock hands out a pointer into the bytes; there is nothing to upload.
template <typename Interface, typename Desc, D3DRESOURCETYPE kType>
class SystemBuffer final : public Interface {
 public:
  // The bytes start at zero. Type and Size are always set here, so whatever the caller put in
  // those two fields of the description is replaced.
  SystemBuffer(size_t size, Desc desc) : bytes_(size, 0), desc_(desc) {
    desc_.Type = kType;
    desc_.Size = static_cast<UINT>(size);
  }
  ULONG AddRef() override { return ++refs_; }
  // The count is kept in a local because the object's members are gone after the delete. It starts
  // at 1, so the creator owns the first reference.
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (device) *device = nullptr;
    return D3DERR_INVALIDCALL;  // a mesh's system-memory buffers belong to no device
  }
  D3DRESOURCETYPE GetType() override { return kType; }
  DWORD SetPriority(DWORD priority) override {
    const DWORD old = priority_;
    priority_ = priority;
    return old;
  }
  DWORD GetPriority() override { return priority_; }
  void PreLoad() override {}
  // A size of 0 checks the offset alone, which is how the mesh locks a whole buffer. The offset is
  // tested first so that the subtraction cannot wrap: in 100 bytes, offset 40 with size 61 is
  // refused because only 60 remain. The bytes are never resized, so the pointer stays good for the
  // buffer's lifetime.
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
    if (!data || offset > bytes_.size() || (size != 0 && size > bytes_.size() - offset)) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override { return D3D_OK; }
  HRESULT GetDesc(Desc* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }
  uint8_t* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<uint8_t> bytes_;
  Desc desc_;
  DWORD priority_ = 0;
};

using MeshVertexBuffer = SystemBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER>;
using MeshIndexBuffer = SystemBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER>;

// This only chooses the pool that the description reports; the bytes are in system memory either
// way.
D3DPOOL PoolOf(DWORD options, DWORD systemBit) { return (options & systemBit) ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED; }

// A mesh holds one counted reference to each of its two buffers and to its device, if it has one.
// Faces are index triples, 16 or 32 bits wide by the options, with one attribute id per face. The
// table is optional and, when filled, decides what DrawSubset draws.
class SystemMesh final : public ID3DXMesh {
 public:
  static HRESULT Create(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device, SystemMesh** out) {
    *out = nullptr;
    VertexLayout layout;
    if (faces == 0 || vertices == 0 || !LayoutFromFvf(fvf, &layout) || layout.stride == 0) return D3DERR_INVALIDCALL;
    const bool wide = (options & D3DXMESH_32BIT) != 0;
    // With 65535 vertices the highest index is 65534, so 16-bit indices can reach every vertex and
    // 0xFFFF never names one.
    if (!wide && vertices > 65535) return D3DERR_INVALIDCALL;
    // The sizes are computed in 64 bits so that large counts cannot wrap below the limit. With
    // 1000 faces and 500 vertices of 32 bytes, the sum is 16000 + 6000 + 4000 = 26000. The limit
    // also keeps the later 32-bit products such as faces * 3 from overflowing.
    const uint64_t vertexBytes = static_cast<uint64_t>(vertices) * layout.stride;
    const uint64_t indexBytes = static_cast<uint64_t>(faces) * 3 * (wide ? 4 : 2);
    if (vertexBytes + indexBytes + static_cast<uint64_t>(faces) * 4 > kMaxMeshBytes) return E_OUTOFMEMORY;
    *out = new SystemMesh(faces, vertices, options, fvf, layout.stride, device);
    return D3D_OK;
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  DWORD GetNumFaces() override { return faces_; }
  DWORD GetNumVertices() override { return vertices_; }
  DWORD GetFVF() override { return fvf_; }
  DWORD GetNumBytesPerVertex() override { return stride_; }
  DWORD GetOptions() override { return options_; }
  // The caller receives its own reference to release. A mesh created without a device succeeds and
  // returns null.
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    if (device_) device_->AddRef();
    return D3D_OK;
  }

  HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) override {
    if (!clone) return D3DERR_INVALIDCALL;
    *clone = nullptr;
    SystemMesh* copy;
    HRESULT hr = Create(faces_, vertices_, options, fvf, device, &copy);
    if (hr != D3D_OK) return hr;
    VertexLayout from, to;
    // Neither result needs checking: this mesh's format passed the same call when it was created,
    // and Create has just accepted the new one.
    LayoutFromFvf(fvf_, &from);
    LayoutFromFvf(fvf, &to);
    // Each component both formats have, as many bytes as both hold; the rest stays zero.
    for (int s = 0; s < kSlotCount; ++s) {
      const VertexAttribute& a = from.slots[s];
      const VertexAttribute& b = to.slots[s];
      if (!a.present || !b.present) continue;
      // Copying the smaller size keeps each write inside its component: a 12-byte source going
      // into an 8-byte target gives its first 8 bytes.
      const UINT bytes = std::min(DeclTypeBytes(a.type), DeclTypeBytes(b.type));
      for (DWORD v = 0; v < vertices_; ++v)
        std::memcpy(copy->vb_->data() + static_cast<size_t>(v) * copy->stride_ + b.offset,
                    vb_->data() + static_cast<size_t>(v) * stride_ + a.offset, bytes);
    }
    // Indices go through Index and SetIndex rather than one block copy because the clone may use
    // the other index width.
    for (DWORD i = 0; i < faces_ * 3; ++i) copy->SetIndex(i, Index(i));
    // The clone keeps the face order, so the ids and the table's face ranges still hold for it.
    copy->attributes_ = attributes_;
    copy->table_ = table_;
    *clone = copy;
    return D3D_OK;
  }

  // The added reference belongs to the caller, so the buffer can outlive the mesh.
  HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    vb_->AddRef();
    *buffer = vb_;
    return D3D_OK;
  }
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    ib_->AddRef();
    *buffer = ib_;
    return D3D_OK;
  }
  HRESULT LockVertexBuffer(DWORD flags, void** data) override { return vb_->Lock(0, 0, data, flags); }
  HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
  HRESULT LockIndexBuffer(DWORD flags, void** data) override { return ib_->Lock(0, 0, data, flags); }
  HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }
  // The pointer leads straight into the live ids. Writing through it does not rebuild the table,
  // and DrawSubset keeps following the table while there is one.
  HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
    if (!data) return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    return D3D_OK;
  }
  HRESULT UnlockAttributeBuffer() override { return D3D_OK; }

  // With a null table only the number of ranges is returned. Otherwise size is the array's
  // capacity on entry and the number copied on return: room for 2 out of 5 ranges copies 2.
  HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
    if (!size) return D3DERR_INVALIDCALL;
    if (!table) {
      *size = static_cast<DWORD>(table_.size());
      return D3D_OK;
    }
    const DWORD n = std::min<DWORD>(*size, static_cast<DWORD>(table_.size()));
    std::copy(table_.begin(), table_.begin() + n, table);
    *size = n;
    return D3D_OK;
  }
  HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) override {
    if (size && !table) return D3DERR_INVALIDCALL;
    // All ranges are checked before the table is replaced, so a refused call leaves the old one in
    // place. Testing FaceStart first keeps the subtraction from wrapping. A size of 0 clears the
    // table.
    for (DWORD i = 0; i < size; ++i)
      if (table[i].FaceStart > faces_ || table[i].FaceCount > faces_ - table[i].FaceStart) return D3DERR_INVALIDCALL;
    table_.assign(table, table + size);
    return D3D_OK;
  }

  // Builds a new mesh and leaves this one unchanged. Of the flags only the attribute sort has an
  // effect; it reorders faces, while vertices keep their places.
  HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                   LPD3DXBUFFER* vertexRemap, ID3DXMesh** optimized) override {
    if (!optimized) return D3DERR_INVALIDCALL;
    *optimized = nullptr;
    std::vector<DWORD> order(faces_);
    std::iota(order.begin(), order.end(), 0u);
    const bool sort = (flags & D3DXMESHOPT_ATTRSORT) != 0;
    // Here order[new] = old. The stable sort keeps faces of one id in their former sequence: ids
    // {1, 0, 1, 0} give order {1, 3, 0, 2}.
    if (sort) std::stable_sort(order.begin(), order.end(), [this](DWORD a, DWORD b) { return attributes_[a] < attributes_[b]; });
    SystemMesh* copy;
    HRESULT hr = Create(faces_, vertices_, options_, fvf_, device_, &copy);
    if (hr != D3D_OK) return hr;
    std::memcpy(copy->vb_->data(), vb_->data(), vb_->size());
    for (DWORD f = 0; f < faces_; ++f) {
      for (DWORD c = 0; c < 3; ++c) copy->SetIndex(f * 3 + c, Index(order[f] * 3 + c));
      copy->attributes_[f] = attributes_[order[f]];
    }
    // Sorting makes each id a single run, so each id gets one range. Without the sort the new mesh
    // has no table, and DrawSubset scans the ids.
    if (sort) copy->BuildTable();
    if (vertexRemap) {
      hr = D3DXCreateBuffer(vertices_ * 4, vertexRemap);
      if (hr != D3D_OK) {
        // The copy has not been handed out yet, so it must be released here; the caller keeps the
        // null stored at the start.
        copy->Release();
        return hr;
      }
      DWORD* remap = static_cast<DWORD*>((*vertexRemap)->GetBufferPointer());
      // Vertices are not moved, so the remap is the identity.
      for (DWORD v = 0; v < vertices_; ++v) remap[v] = v;
    }
    if (faceRemap)
      for (DWORD f = 0; f < faces_; ++f) faceRemap[f] = order[f];
    // The two adjacency arrays must not overlap, because entries are read in the old face order
    // while results are written in the new one.
    if (adjacencyOut) {
      std::vector<DWORD> newIndex(faces_);
      // Inverts the order, since adjacency names neighbours by old face number: {1, 3, 0, 2}
      // becomes {2, 0, 3, 1}, so old face 0 is now face 2.
      for (DWORD f = 0; f < faces_; ++f) newIndex[order[f]] = f;
      for (DWORD f = 0; f < faces_; ++f)
        for (DWORD e = 0; e < 3; ++e) {
          const DWORD neighbour = adjacencyIn ? adjacencyIn[order[f] * 3 + e] : 0xFFFFFFFFu;
          // Any value that is not a face number, including the 0xFFFFFFFF marker for an open edge,
          // comes out as that marker.
          adjacencyOut[f * 3 + e] = neighbour < faces_ ? newIndex[neighbour] : 0xFFFFFFFFu;
        }
    }
    *optimized = copy;
    return D3D_OK;
  }

  HRESULT DrawSubset(DWORD attribute) override {
    if (!device_) return D3DERR_INVALIDCALL;
    const D3DFORMAT format = wide() ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
    const size_t indexSize = wide() ? 4 : 2;
    // This result is shared with the lambda below, which skips its work after a failure, so the
    // first error is the one returned. An id with no faces draws nothing and returns the result of
    // SetFVF.
    HRESULT hr = device_->SetFVF(fvf_);
    auto draw = [&](DWORD start, DWORD count) {
      if (count == 0 || hr != D3D_OK) return;
      // The draw reads directly from the mesh's memory. Three indices per face turn a start face
      // into a byte offset: face 10 with 16-bit indices begins at byte 60.
      hr = device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertices_, count, ib_->data() + start * 3 * indexSize,
                                           format, vb_->data(), stride_);
    };
    if (!table_.empty()) {
      for (const D3DXATTRIBUTERANGE& range : table_)
        if (range.AttribId == attribute) draw(range.FaceStart, range.FaceCount);
      return hr;
    }
    // Without a table: every run of faces of that id.
    for (DWORD f = 0; f < faces_;) {
      if (attributes_[f] != attribute) {
        ++f;
        continue;
      }
      DWORD end = f;
      while (end < faces_ && attributes_[end] == attribute) ++end;
      draw(f, end - f);
      f = end;
    }
    return hr;
  }

 private:
  SystemMesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, DWORD stride, IDirect3DDevice9* device)
      : faces_(faces), vertices_(vertices), options_(options), fvf_(fvf), stride_(stride), device_(device) {
    vb_ = new MeshVertexBuffer(static_cast<size_t>(vertices) * stride,
                               D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, 0,
                                                    PoolOf(options, D3DXMESH_VB_SYSTEMMEM), 0, fvf});
    ib_ = new MeshIndexBuffer(static_cast<size_t>(faces) * 3 * (wide() ? 4 : 2),
                              D3DINDEXBUFFER_DESC{wide() ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DRTYPE_INDEXBUFFER, 0,
                                                  PoolOf(options, D3DXMESH_IB_SYSTEMMEM), 0});
    // All faces start with id 0, so a new mesh is drawn whole by DrawSubset(0) until ids or a
    // table are set.
    attributes_.assign(faces, 0);
    if (device_) device_->AddRef();
  }
  // The buffers are released rather than deleted because callers may still hold references from
  // GetVertexBuffer or GetIndexBuffer.
  ~SystemMesh() override {
    vb_->Release();
    ib_->Release();
    if (device_) device_->Release();
  }

  bool wide() const { return (options_ & D3DXMESH_32BIT) != 0; }
  DWORD Index(DWORD i) const {
    const uint8_t* p = ib_->data();
    if (wide()) {
      uint32_t v;
      std::memcpy(&v, p + static_cast<size_t>(i) * 4, 4);
      return v;
    }
    uint16_t v;
    std::memcpy(&v, p + static_cast<size_t>(i) * 2, 2);
    return v;
  }
  void SetIndex(DWORD i, DWORD value) {
    uint8_t* p = ib_->data();
    if (wide()) {
      const uint32_t v = value;
      std::memcpy(p + static_cast<size_t>(i) * 4, &v, 4);
    } else {
      // Narrowing loses nothing for indices below the vertex count, since Create limits 16-bit
      // meshes to 65535 vertices.
      const uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(p + static_cast<size_t>(i) * 2, &v, 2);
    }
  }

  // One range per run of equal ids over the (sorted) faces, with the span of vertices they use.
  void BuildTable() {
    table_.clear();
    for (DWORD f = 0; f < faces_; ++f) {
      // A change of id opens a new range. Its VertexStart of 0xFFFFFFFF lets the first vertex win
      // the minimum below.
      if (table_.empty() || table_.back().AttribId != attributes_[f])
        table_.push_back(D3DXATTRIBUTERANGE{attributes_[f], f, 0, 0xFFFFFFFFu, 0});
      D3DXATTRIBUTERANGE& range = table_.back();
      ++range.FaceCount;
      for (DWORD c = 0; c < 3; ++c) {
        const DWORD v = Index(f * 3 + c);
        // This is the last vertex of the span so far, and it must be taken before VertexStart is
        // lowered. Vertices 5, 3, 9 grow the span (start, count) from (5, 1) to (3, 3) to (3, 7).
        const DWORD last = range.VertexCount ? range.VertexStart + range.VertexCount - 1 : v;
        const DWORD low = std::min(range.VertexStart, v);
        range.VertexStart = low;
        range.VertexCount = std::max(last, v) - low + 1;
      }
    }
  }

  std::atomic<ULONG> refs_{1};
  DWORD faces_, vertices_, options_, fvf_, stride_;
  // May be null; otherwise it is a counted reference, released by the destructor.
  IDirect3DDevice9* device_;
  MeshVertexBuffer* vb_ = nullptr;
  MeshIndexBuffer* ib_ = nullptr;
  std::vector<DWORD> attributes_;
  // Empty until filled by a sort, by SetAttributeTable or by cloning a mesh that has one.
  std::vector<D3DXATTRIBUTERANGE> table_;
};

}  // namespace

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          LPD3DXMESH* mesh) {
  if (!mesh) return D3DERR_INVALIDCALL;
  SystemMesh* created;
  // Create nulls its output before any check, so on failure the caller's pointer is set to null
  // along with the error code.
  const HRESULT hr = SystemMesh::Create(numFaces, numVertices, options, fvf, device, &created);
  *mesh = created;
  return hr;
}
