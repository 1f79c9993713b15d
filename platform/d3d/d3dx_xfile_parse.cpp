// The X-file reader: data objects over the token stream. The standard templates it reads are known
// without their declarations (files often leave them out), their names compared ignoring ASCII
// case; declarations, skin, animation and unknown objects are passed over by balanced braces.
// References by name ({ name }) are resolved once the whole file is read.
// A member's values come from one stream that runs across tokens: binary integer and float lists
// are opened value by value, and the ',' and ';' between values are not counted, because writers
// differ in where they put them.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/d3dx_xfile_content.h"
#include "platform/d3d/d3dx_xfile_tokens.h"

namespace {

enum class Place { kTop, kFrame, kMesh, kMaterialList, kMaterial, kOther };

struct Context {
  Place place = Place::kTop;
  int32_t frame = -1;
  XMeshRecord* mesh = nullptr;
  XMaterialRecord* material = nullptr;
  std::vector<XMaterialRecord>* materialList = nullptr;
};

bool NameIs(const XToken& token, const char* name) {
  const size_t n = std::strlen(name);
  return token.length == n && strncasecmp(token.text, name, n) == 0;
}

D3DCOLOR PackColour(const float rgba[4]) {
  uint32_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    const float c = rgba[i] < 0 ? 0 : (rgba[i] > 1 ? 1 : rgba[i]);  // NaN fails both and is 0
    bytes[i] = static_cast<uint32_t>(std::lround((c == c ? c : 0) * 255.0f));
  }
  return (bytes[3] << 24) | (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
}

XMaterialRecord WhiteMaterial() {
  XMaterialRecord white;
  white.material.Diffuse = {1, 1, 1, 1};
  return white;
}

class XParser {
 public:
  XParser(XTokenizer& tokens, XFileContent* content) : tokens_(tokens), content_(content) {}

  bool Run() {
    for (;;) {
      const XToken& t = Peek();
      switch (t.kind) {
        case XTok::kEnd:
          if (content_->meshes.empty()) return Fail("the file holds no mesh");
          ResolveReferences();
          return true;
        case XTok::kError:
          return Fail("a token is malformed or cut short");
        case XTok::kTemplate:
          Take();
          if (!SkipTemplate()) return false;
          break;
        case XTok::kName:
          if (!DataObject(Context{})) return false;
          break;
        case XTok::kOpenBrace:
          if (!Reference(Context{})) return false;
          break;
        default:
          Take();  // separators and stray values between objects
          break;
      }
    }
  }

  const char* problem() const { return problem_; }

 private:
  // ---- the token lookahead and the value stream ----
  const XToken& Peek() {
    if (!have_) {
      tokens_.Next(&token_);
      have_ = true;
      listAt_ = 0;
    }
    return token_;
  }
  void Take() { have_ = false; }

  bool Fail(const char* problem) {
    if (!problem_) problem_ = problem;
    return false;
  }
  bool Unexpected() {
    if (token_.kind == XTok::kError) return Fail("a token is malformed or cut short");
    if (token_.kind == XTok::kEnd) return Fail("the file ends inside an object");
    return Fail("a value is missing");
  }

  // The next number of the stream. Text numbers are read as they are written; a float where an
  // integer belongs must be a whole number.
  bool NextNumber(double* value, bool* integral) {
    for (;;) {
      const XToken& t = Peek();
      switch (t.kind) {
        case XTok::kComma:
        case XTok::kSemicolon:
          Take();
          continue;
        case XTok::kIntegerList:
        case XTok::kFloatList:
          if (listAt_ < t.count) {
            const uint32_t i = listAt_++;
            *integral = t.kind == XTok::kIntegerList;
            *value = *integral ? XListInteger(t, i) : XListFloat(t, i, tokens_.doubles());
            return true;
          }
          Take();
          continue;
        case XTok::kInteger:
          *value = static_cast<double>(t.integer);
          *integral = true;
          Take();
          return true;
        case XTok::kFloat:
          *value = XFloatValue(t);
          *integral = false;
          Take();
          return true;
        default:
          return Unexpected();
      }
    }
  }
  bool Uint(uint32_t* out) {
    if (have_ && token_.kind == XTok::kIntegerList && listAt_ < token_.count) {  // the common case, at once
      *out = XListInteger(token_, listAt_++);
      return true;
    }
    double v;
    bool integral;
    if (!NextNumber(&v, &integral)) return false;
    // An integer token is whole already; only a float needs the test.
    if (!(v >= 0 && v <= 4294967295.0) || (!integral && v != std::floor(v)))
      return Fail("a count or index is not a whole number");
    *out = static_cast<uint32_t>(v);
    return true;
  }
  bool Float(float* out) {
    double v;
    bool integral;
    if (!NextNumber(&v, &integral)) return false;
    *out = static_cast<float>(v);
    return true;
  }
  bool Floats(float* out, int n) {
    for (int i = 0; i < n; ++i)
      if (!Float(out + i)) return false;
    return true;
  }
  bool String(std::string* out) {
    for (;;) {
      const XToken& t = Peek();
      if (t.kind == XTok::kComma || t.kind == XTok::kSemicolon) {
        Take();
        continue;
      }
      if (t.kind != XTok::kString) return Unexpected();
      out->assign(t.text, t.length);
      Take();
      return true;
    }
  }
  // A count of items of `each` values: no more than the values the rest of the file could hold
  // (a text value takes a byte at least, a binary one four), so nothing is allocated for values
  // that are not there.
  bool Count(uint32_t* n, uint64_t each) {
    if (!Uint(n)) return false;
    uint64_t room = tokens_.BytesLeft() / (tokens_.binary() ? 4 : 1) + 1;
    const XToken& t = Peek();
    if (t.kind == XTok::kIntegerList || t.kind == XTok::kFloatList) room += t.count - listAt_;
    if (static_cast<uint64_t>(*n) * each > room) return Fail("a count is larger than the values that follow");
    return true;
  }

  // ---- objects ----
  bool Enter() {
    if (++depth_ > kXMaxNesting) return Fail("objects are nested too deeply");
    return true;
  }

  // After the '{' of an object that is not read: everything up to its matching '}'.
  bool SkipBody() {
    int32_t open = 1;
    for (;;) {
      const XToken& t = Peek();
      switch (t.kind) {
        case XTok::kOpenBrace:
          if (depth_ + open >= kXMaxNesting) return Fail("objects are nested too deeply");
          ++open;
          break;
        case XTok::kCloseBrace:
          if (--open == 0) {
            Take();
            return true;
          }
          break;
        case XTok::kEnd:
        case XTok::kError:
          return Unexpected();
        default:
          break;
      }
      Take();
    }
  }

  bool SkipTemplate() {
    if (Peek().kind != XTok::kName) return Fail("a template has no name");
    Take();
    if (Peek().kind != XTok::kOpenBrace) return Fail("a template has no body");
    Take();
    return SkipBody();
  }

  // '{' name-or-GUID '}': in a material list, the Material of that name; in a Frame, the Mesh of
  // that name placed once more under the frame. Both are resolved when the whole file is read, so
  // a name may come before the object it names, and a Material may sit in another mesh's list.
  bool Reference(const Context& in) {
    Take();
    std::string name;
    for (;;) {
      const XToken& t = Peek();
      if (t.kind == XTok::kCloseBrace) break;
      if (t.kind == XTok::kName || t.kind == XTok::kInteger || t.kind == XTok::kFloat) {
        if (name.empty() && t.text) name.assign(t.text, t.length);
      } else if (t.kind != XTok::kGuid && t.kind != XTok::kComma && t.kind != XTok::kSemicolon) {
        if (t.kind == XTok::kOpenBrace) return Fail("a reference holds an object");
        return Unexpected();
      }
      Take();
    }
    Take();
    if (in.place == Place::kMaterialList) {
      materialReferences_.push_back({MeshBeingRead(), static_cast<uint32_t>(in.materialList->size()), std::move(name)});
      in.materialList->push_back(WhiteMaterial());  // until resolved; a name no Material has stays white
    } else if (in.place == Place::kFrame) {
      meshReferences_.push_back({static_cast<uint32_t>(content_->placements.size()), std::move(name)});
      content_->placements.push_back({kUnresolved, in.frame});
    }
    return true;
  }

  // The first object of the name in the order of the file, names compared ignoring ASCII case.
  static bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
  }
  const XMaterialRecord* NamedMaterial(const std::string& name) const {
    for (const MaterialPlace& at : namedMaterials_) {
      const XMaterialRecord& m =
          at.mesh == kTopLevel ? content_->sharedMaterials[at.index] : content_->meshes[at.mesh].materials[at.index];
      if (SameName(m.name, name)) return &m;
    }
    return nullptr;
  }

  void ResolveReferences() {
    for (const MaterialReference& r : materialReferences_)
      if (const XMaterialRecord* named = NamedMaterial(r.name)) {
        XMaterialRecord& slot = content_->meshes[r.mesh].materials[r.index];
        const std::string own = std::move(slot.name);
        slot = *named;
        slot.name = own;
      }
    for (const MeshReference& r : meshReferences_)
      for (uint32_t m = 0; m < content_->meshes.size(); ++m)
        if (!content_->meshes[m].name.empty() && SameName(content_->meshes[m].name, r.name)) {
          content_->placements[r.placement].mesh = m;
          break;
        }
    std::erase_if(content_->placements, [](const XMeshPlacement& p) { return p.mesh == kUnresolved; });
  }

  // The index the Mesh being read will have once it is whole (meshes do not nest).
  uint32_t MeshBeingRead() const { return static_cast<uint32_t>(content_->meshes.size()); }

  // The children of an object after its values, up to and with its '}'.
  bool Children(const Context& in) {
    for (;;) {
      const XToken& t = Peek();
      switch (t.kind) {
        case XTok::kCloseBrace:
          Take();
          return true;
        case XTok::kName:
          if (!DataObject(in)) return false;
          break;
        case XTok::kOpenBrace:
          if (!Reference(in)) return false;
          break;
        case XTok::kTemplate:
          Take();
          if (!SkipTemplate()) return false;
          break;
        case XTok::kEnd:
        case XTok::kError:
          return Unexpected();
        default:
          Take();  // separators, and values that a known object does not read
          break;
      }
    }
  }

  // template-name [object-name] '{' [GUID] body '}'
  bool DataObject(const Context& in) {
    const XToken kind = Peek();
    Take();
    std::string objectName;
    {
      const XToken& t = Peek();
      if (t.kind == XTok::kName || (!tokens_.binary() && (t.kind == XTok::kInteger || t.kind == XTok::kFloat))) {
        objectName.assign(t.text, t.length);
        Take();
      }
    }
    if (Peek().kind != XTok::kOpenBrace) {
      if (token_.kind == XTok::kEnd || token_.kind == XTok::kError) return Unexpected();
      return Fail("an object has no body");
    }
    Take();
    if (Peek().kind == XTok::kGuid) Take();
    if (!Enter()) return false;
    const bool read = Body(kind, objectName, in);
    --depth_;
    return read;
  }

  bool Body(const XToken& kind, const std::string& objectName, const Context& in) {
    const bool framed = in.place == Place::kTop || in.place == Place::kFrame;
    if (NameIs(kind, "Frame") && framed) return Frame(in);
    if (NameIs(kind, "FrameTransformMatrix") && in.place == Place::kFrame) return FrameMatrix(in);
    if (NameIs(kind, "Mesh") && framed) return Mesh(objectName, in);
    if (in.place == Place::kMesh) {
      if (NameIs(kind, "MeshNormals")) return Normals(in);
      if (NameIs(kind, "MeshTextureCoords")) return TextureCoords(in);
      if (NameIs(kind, "MeshVertexColors")) return VertexColours(in);
      if (NameIs(kind, "MeshMaterialList")) return MaterialList(in);
    }
    if (NameIs(kind, "Material") && (in.place == Place::kTop || in.place == Place::kMaterialList))
      return Material(objectName, in);
    if (NameIs(kind, "TextureFilename") && in.place == Place::kMaterial) return TextureFilename(in);
    return SkipBody();
  }

  bool Frame(const Context& in) {
    XFrameRecord frame;
    frame.parent = in.frame;
    content_->frames.push_back(frame);
    Context here;
    here.place = Place::kFrame;
    here.frame = static_cast<int32_t>(content_->frames.size() - 1);
    return Children(here);
  }

  bool FrameMatrix(const Context& in) {
    float m[16];
    if (!Floats(m, 16)) return false;
    std::memcpy(content_->frames[static_cast<size_t>(in.frame)].matrix, m, sizeof m);
    return Children(Context{Place::kOther});
  }

  // A polygon list: a count, then per polygon a corner count and its indices, each below `limit`.
  bool Polygons(uint32_t limit, std::vector<uint32_t>* polygons, uint32_t* count) {
    if (!Count(count, 1)) return false;
    polygons->clear();
    polygons->reserve(*count);
    for (uint32_t f = 0; f < *count;) {
      // The polygons wholly inside a binary integer list are checked there, then copied at once.
      if (have_ && token_.kind == XTok::kIntegerList && listAt_ < token_.count) {
        uint32_t at = listAt_;
        for (; f < *count && at < token_.count; ++f) {
          const uint32_t k = XListInteger(token_, at);
          if (k >= token_.count - at) break;
          for (uint32_t c = 1; c <= k; ++c)
            if (XListInteger(token_, at + c) >= limit) return Fail("a face names a vertex or normal that is not there");
          at += k + 1;
        }
        if (at > listAt_) {
          const size_t old = polygons->size(), n = at - listAt_;
          polygons->resize(old + n);
          // Little-endian, as the host.
          std::memcpy(polygons->data() + old, token_.list + static_cast<size_t>(listAt_) * 4, n * 4);
          listAt_ = at;
        }
        if (f == *count) break;
      }
      uint32_t corners;
      if (!Count(&corners, 1)) return false;
      polygons->push_back(corners);
      for (uint32_t c = 0; c < corners; ++c) {
        uint32_t index;
        if (!Uint(&index)) return false;
        if (index >= limit) return Fail("a face names a vertex or normal that is not there");
        polygons->push_back(index);
      }
      ++f;
    }
    return true;
  }

  bool Mesh(const std::string& name, const Context& in) {
    XMeshRecord mesh;
    mesh.name = name;
    uint32_t vertices;
    if (!Count(&vertices, 3)) return false;
    mesh.positions.resize(static_cast<size_t>(vertices) * 3);
    if (!ReadFloats(&mesh.positions)) return false;
    if (!Polygons(vertices, &mesh.polygons, &mesh.polygonCount)) return false;
    Context here;
    here.place = Place::kMesh;
    here.mesh = &mesh;
    if (!Children(here)) return false;
    content_->placements.push_back({MeshBeingRead(), in.frame});
    content_->meshes.push_back(std::move(mesh));
    return true;
  }

  // Values into an array: runs of a binary float list are copied whole.
  bool ReadFloats(std::vector<float>* values) {
    float* out = values->data();
    size_t left = values->size();
    while (left > 0) {
      const XToken& t = Peek();
      if (t.kind == XTok::kFloatList && !tokens_.doubles() && listAt_ < t.count) {
        const size_t n = std::min<size_t>(left, t.count - listAt_);
        std::memcpy(out, t.list + static_cast<size_t>(listAt_) * 4, n * 4);  // little-endian, as the host
        listAt_ += static_cast<uint32_t>(n);
        out += n;
        left -= n;
        continue;
      }
      if (!Float(out)) return false;
      ++out;
      --left;
    }
    return true;
  }

  bool Normals(const Context& in) {
    XMeshRecord& mesh = *in.mesh;
    uint32_t normals;
    if (!Count(&normals, 3)) return false;
    mesh.normals.assign(static_cast<size_t>(normals) * 3, 0.0f);
    if (!ReadFloats(&mesh.normals)) return false;
    if (!Polygons(normals, &mesh.normalPolygons, &mesh.normalPolygonCount)) return false;
    mesh.hasNormals = true;
    return Children(Context{Place::kOther});
  }

  bool TextureCoords(const Context& in) {
    XMeshRecord& mesh = *in.mesh;
    uint32_t count;
    if (!Count(&count, 2)) return false;
    mesh.uvs.assign(static_cast<size_t>(count) * 2, 0.0f);
    if (!ReadFloats(&mesh.uvs)) return false;
    mesh.hasUvs = true;
    return Children(Context{Place::kOther});
  }

  bool VertexColours(const Context& in) {
    XMeshRecord& mesh = *in.mesh;
    uint32_t count;
    if (!Count(&count, 5)) return false;
    mesh.colours.assign(mesh.VertexCount(), 0xFFFFFFFFu);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t vertex;
      float rgba[4];
      if (!Uint(&vertex) || !Floats(rgba, 4)) return false;
      if (vertex < mesh.VertexCount()) mesh.colours[vertex] = PackColour(rgba);  // others are ignored
    }
    mesh.hasColours = true;
    return Children(Context{Place::kOther});
  }

  bool MaterialList(const Context& in) {
    XMeshRecord& mesh = *in.mesh;
    uint32_t indexes;
    if (!Uint(&mesh.materialCount) || !Count(&indexes, 1)) return false;
    mesh.faceMaterials.resize(indexes);
    for (uint32_t& id : mesh.faceMaterials)
      if (!Uint(&id)) return false;
    // A later list of the same mesh takes the place of an earlier one, and so do its names.
    const uint32_t self = MeshBeingRead();
    std::erase_if(materialReferences_, [self](const MaterialReference& r) { return r.mesh == self; });
    std::erase_if(namedMaterials_, [self](const MaterialPlace& p) { return p.mesh == self; });
    mesh.materials.clear();
    Context here;
    here.place = Place::kMaterialList;
    here.materialList = &mesh.materials;
    if (!Children(here)) return false;
    mesh.hasMaterialList = true;
    return true;
  }

  bool Material(const std::string& name, const Context& in) {
    XMaterialRecord material;
    material.name = name;
    float v[11];
    if (!Floats(v, 11)) return false;
    D3DMATERIAL9& m = material.material;
    m.Diffuse = {v[0], v[1], v[2], v[3]};
    m.Power = v[4];
    m.Specular = {v[5], v[6], v[7], 1};
    m.Emissive = {v[8], v[9], v[10], 1};
    Context here;
    here.place = Place::kMaterial;
    here.material = &material;
    if (!Children(here)) return false;
    std::vector<XMaterialRecord>& list = in.place == Place::kTop ? content_->sharedMaterials : *in.materialList;
    if (!material.name.empty())
      namedMaterials_.push_back({in.place == Place::kTop ? kTopLevel : MeshBeingRead(), static_cast<uint32_t>(list.size())});
    list.push_back(std::move(material));
    return true;
  }

  bool TextureFilename(const Context& in) {
    std::string name;
    if (!String(&name)) return false;
    if (!in.material->hasTexture) {
      in.material->hasTexture = true;
      in.material->texture = std::move(name);
    }
    return Children(Context{Place::kOther});
  }

  static constexpr uint32_t kUnresolved = 0xFFFFFFFFu;
  static constexpr uint32_t kTopLevel = 0xFFFFFFFFu;
  struct MaterialPlace {
    uint32_t mesh;  // kTopLevel: the top level's Materials
    uint32_t index;
  };
  struct MaterialReference {
    uint32_t mesh, index;  // the list entry that takes the named Material
    std::string name;
  };
  struct MeshReference {
    uint32_t placement;
    std::string name;
  };

  XTokenizer& tokens_;
  XFileContent* content_;
  std::vector<MaterialPlace> namedMaterials_;  // in the order of the file
  std::vector<MaterialReference> materialReferences_;
  std::vector<MeshReference> meshReferences_;
  XToken token_;
  bool have_ = false;
  uint32_t listAt_ = 0;
  int32_t depth_ = 0;
  const char* problem_ = nullptr;
};

}  // namespace

bool ParseXFile(const uint8_t* data, size_t size, XFileContent* content, const char** problem) {
  *content = XFileContent{};
  XFileHeader header;
  if (!ReadXFileHeader(data, size, &header)) {
    *problem = "the file has no X-file header";
    return false;
  }
  std::vector<uint8_t> inflated;
  const uint8_t* body = data + kXHeaderSize;
  size_t bodySize = size - kXHeaderSize;
  if (header.compressed) {
    if (!InflateXFileBody(body, bodySize, &inflated)) {
      *problem = "the compressed body is malformed or cut short";
      return false;
    }
    body = inflated.data();
    bodySize = inflated.size();
  }
  XTokenizer tokens(body, bodySize, header.binary, header.doubles);
  XParser parser(tokens, content);
  if (parser.Run()) return true;
  *problem = parser.problem() ? parser.problem() : "the file is malformed";
  *content = XFileContent{};
  return false;
}
