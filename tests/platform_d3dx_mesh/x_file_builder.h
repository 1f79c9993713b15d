// Builds X files from the format's tables, independently of the D3DX writer: one description of
// objects and values, written as text ("xof 0303txt 0032", values with ';' and ','), as binary
// (the uint16 token ids, consecutive numbers as one integer or float list) or compressed (MSZIP
// blocks of raw deflate, each with the block before as its dictionary).
#pragma once
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Collects an X file as a flat list of pieces in file order and renders that list as text or as
// binary tokens, so one description serves for both forms. Calls chain, and nothing checks that
// Object and End pair up, so the caller keeps the nesting right. CompressXFile then packs the
// bytes of either form. Above the builder, XMeshSpec holds the data of one mesh, and AddMesh
// writes it out with the help of AddFaceList and AddMaterial, leaving out the child objects whose
// data is empty.
class XFileBuilder {
 public:
  // kind [name] {
  XFileBuilder& Object(const std::string& kind, const std::string& name = "") {
    pieces_.push_back({Piece::kName, kind});
    if (!name.empty()) pieces_.push_back({Piece::kName, name});
    pieces_.push_back({Piece::kOpen});
    return *this;
  }
  XFileBuilder& End() {
    pieces_.push_back({Piece::kClose});
    return *this;
  }
  XFileBuilder& Ints(std::initializer_list<int64_t> values) { return Ints(std::vector<int64_t>(values)); }
  // One call is one list with one closing semicolon: {3, 0, 1, 2} becomes "3,0,1,2;" in text. An
  // empty list leaves the semicolon alone.
  XFileBuilder& Ints(const std::vector<int64_t>& values) {
    for (int64_t v : values) pieces_.push_back({Piece::kInt, "", v});
    pieces_.push_back({Piece::kSemicolon});
    return *this;
  }
  XFileBuilder& Floats(std::initializer_list<double> values) { return Floats(std::vector<double>(values)); }
  XFileBuilder& Floats(const std::vector<double>& values) {
    for (double v : values) pieces_.push_back({Piece::kFloat, "", 0, v});
    pieces_.push_back({Piece::kSemicolon});
    return *this;
  }
  // No semicolon piece is added, because Text and Binary each write the string's terminator
  // themselves.
  XFileBuilder& String(const std::string& text) {
    pieces_.push_back({Piece::kString, text});
    return *this;
  }
  // { name }
  XFileBuilder& Reference(const std::string& name) {
    pieces_.push_back({Piece::kOpen});
    pieces_.push_back({Piece::kName, name});
    pieces_.push_back({Piece::kClose});
    return *this;
  }
  // template name { <guid> member types } (its body as text words; binary: names and ';').
  XFileBuilder& Template(const std::string& name, const std::vector<std::string>& members) {
    pieces_.push_back({Piece::kTemplate, name});
    pieces_.push_back({Piece::kOpen});
    pieces_.push_back({Piece::kGuid});
    for (const std::string& m : members) {
      pieces_.push_back({Piece::kName, m});
      pieces_.push_back({Piece::kSemicolon});
    }
    pieces_.push_back({Piece::kClose});
    return *this;
  }

  std::vector<uint8_t> Text() const {
    std::string out = "xof 0303txt 0032\n";
    char number[64];
    for (size_t i = 0; i < pieces_.size(); ++i) {
      const Piece& p = pieces_[i];
      // A number is followed by a comma only if another number comes right after it; the last one
      // of a list is followed by its semicolon piece instead.
      const bool valueNext = i + 1 < pieces_.size() && (pieces_[i + 1].kind == Piece::kInt || pieces_[i + 1].kind == Piece::kFloat);
      switch (p.kind) {
        case Piece::kName: out += p.text + " "; break;
        case Piece::kString: out += "\"" + p.text + "\";\n"; break;
        case Piece::kOpen: out += "{\n"; break;
        case Piece::kClose: out += "}\n"; break;
        case Piece::kSemicolon: out += ";\n"; break;
        case Piece::kTemplate: out += "template " + p.text + " "; break;
        case Piece::kGuid: out += "<3D82AB44-62DA-11CF-AB39-0020AF71E433>\n"; break;
        case Piece::kInt:
          std::snprintf(number, sizeof number, "%lld%s", static_cast<long long>(p.integer), valueNext ? "," : "");
          out += number;
          break;
        case Piece::kFloat:
          // Six decimals are enough for a colour byte to survive: 10 / 255 is written as 0.039216,
          // and times 255 that is 10.00008.
          std::snprintf(number, sizeof number, "%.6f%s", p.number, valueNext ? "," : "");
          out += number;
          break;
      }
    }
    return std::vector<uint8_t>(out.begin(), out.end());
  }

  std::vector<uint8_t> Binary() const {
    std::vector<uint8_t> out;
    Raw(out, "xof 0303bin 0032", 16);
    // The loop head does not advance i, since a run of numbers takes up many pieces at once; the
    // other kinds reach the ++i at the bottom.
    for (size_t i = 0; i < pieces_.size();) {
      const Piece& p = pieces_[i];
      switch (p.kind) {
        case Piece::kName:
          U16(out, 1);
          U32(out, static_cast<uint32_t>(p.text.size()));
          Raw(out, p.text.data(), p.text.size());
          break;
        case Piece::kString:
          U16(out, 2);
          U32(out, static_cast<uint32_t>(p.text.size()));
          Raw(out, p.text.data(), p.text.size());
          U16(out, 0x14);
          break;
        case Piece::kOpen: U16(out, 0x0a); break;
        case Piece::kClose: U16(out, 0x0b); break;
        case Piece::kSemicolon: break;  // binary lists need no separators
        case Piece::kTemplate:
          U16(out, 0x1f);
          U16(out, 1);
          U32(out, static_cast<uint32_t>(p.text.size()));
          Raw(out, p.text.data(), p.text.size());
          break;
        case Piece::kGuid:
          U16(out, 5);
          // The id is 16 bytes long, as the token requires, but its value is not the one Text
          // writes.
          out.insert(out.end(), 16, 0xAB);
          break;
        case Piece::kInt:
        case Piece::kFloat: {
          // A run of numbers of one kind, semicolons between them ignored, as one list.
          std::vector<size_t> run;
          size_t j = i;
          // The run stops at the first piece that is neither this kind of number nor a semicolon.
          // The face list of the square, "2;", "3,0,1,2;" and "3,0,2,3;", so becomes one list of
          // nine integers.
          for (; j < pieces_.size() && (pieces_[j].kind == p.kind || pieces_[j].kind == Piece::kSemicolon); ++j)
            if (pieces_[j].kind == p.kind) run.push_back(j);
          U16(out, p.kind == Piece::kInt ? 6 : 7);
          U32(out, static_cast<uint32_t>(run.size()));
          for (size_t k : run) {
            if (p.kind == Piece::kInt) {
              // The value is cut to its low 32 bits, so -1 goes out as 0xFFFFFFFF.
              U32(out, static_cast<uint32_t>(pieces_[k].integer));
            } else {
              const float f = static_cast<float>(pieces_[k].number);
              uint32_t bits;
              std::memcpy(&bits, &f, 4);
              U32(out, bits);
            }
          }
          // j is already past the run and its semicolons; the continue belongs to the for loop and
          // skips the ++i, which would lose the next piece.
          i = j;
          continue;
        }
      }
      ++i;
    }
    return out;
  }

 private:
  // The kind decides which field counts: text for names, strings and templates, integer for kInt,
  // number for kFloat. The others keep their defaults.
  struct Piece {
    enum Kind { kName, kString, kOpen, kClose, kSemicolon, kTemplate, kGuid, kInt, kFloat };
    Piece(Kind k, std::string t = {}, int64_t i = 0, double n = 0) : kind(k), text(std::move(t)), integer(i), number(n) {}
    Kind kind;
    std::string text;
    int64_t integer;
    double number;
  };
  static void Raw(std::vector<uint8_t>& out, const void* data, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
  }
  static void U16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  // Shifts give the low byte first on every machine, whatever its own byte order.
  static void U32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  std::vector<Piece> pieces_;
};

// A text or binary file as its compressed form ("tzip" or "bzip"): blocks of at most blockSize
// bytes of output, each deflated with the block before it as the dictionary.
inline std::vector<uint8_t> CompressXFile(const std::vector<uint8_t>& file, size_t blockSize = 32768) {
  // The 16-byte header stays uncompressed, so the input must be at least that long; only its four
  // format characters change.
  std::vector<uint8_t> out(file.begin(), file.begin() + 16);
  std::memcpy(&out[8], file[8] == 'b' ? "bzip" : "tzip", 4);
  // The total is the size of the unpacked file with its header, not the size of the packed one.
  const uint32_t total = static_cast<uint32_t>(file.size());
  out.insert(out.end(), {uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24)});
  z_stream z{};
  // Negative window bits make zlib write raw deflate data, without its own header and checksum.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Roomy enough for data that does not shrink, so that a single deflate call can finish the
  // block.
  std::vector<uint8_t> packed(blockSize * 2 + 64);
  // previous trails one block behind. With blocks of 64 the pair (at, previous) goes (16, 16),
  // (80, 16), (144, 80), and the equal pair marks the first block, which has no dictionary.
  for (size_t at = 16, previous = 16; at < file.size(); previous = at, at += blockSize) {
    const size_t n = std::min(blockSize, file.size() - at);
    deflateReset(&z);
    // The reset has dropped all earlier data, so the dictionary must be set again after it and
    // before deflate runs.
    if (at > previous) deflateSetDictionary(&z, &file[previous], static_cast<uInt>(at - previous));
    z.next_in = const_cast<Bytef*>(&file[at]);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    // The stored size counts the two letters "CK" as well: 40 bytes of deflate data give 42.
    const size_t in = packed.size() - z.avail_out + 2;
    out.insert(out.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(in), uint8_t(in >> 8), 'C', 'K'});
    out.insert(out.end(), packed.data(), packed.data() + (in - 2));
  }
  deflateEnd(&z);
  return out;
}

// One Mesh as the standard templates lay it out.
struct XMeshSpec {
  struct Material {
    std::array<double, 4> diffuse{1, 1, 1, 1};
    std::string texture;  // none when empty
  };
  std::string name;
  std::vector<std::array<double, 3>> positions;
  // Polygons of any corner count, each a list of indexes into positions.
  std::vector<std::vector<int64_t>> faces;
  std::vector<std::array<double, 3>> normals;  // with faces as the normal faces when not empty
  std::vector<std::array<double, 2>> uvs;
  // Vertex number and r, g, b, a; a vertex may be left out.
  std::vector<std::pair<int64_t, std::array<double, 4>>> colours;
  // Material numbers by face; written as given, so the list may be shorter than faces.
  std::vector<int64_t> faceMaterials;
  std::vector<Material> materials;  // a MeshMaterialList when not empty
};

// The face count comes first, then for each face its corner count and its indexes.
inline void AddFaceList(XFileBuilder& b, const std::vector<std::vector<int64_t>>& faces) {
  b.Ints({static_cast<int64_t>(faces.size())});
  for (const std::vector<int64_t>& f : faces) {
    std::vector<int64_t> values{static_cast<int64_t>(f.size())};
    values.insert(values.end(), f.begin(), f.end());
    b.Ints(values);
  }
}

// The order of the values is fixed by the template: diffuse, power, specular, emissive, then the
// texture as a child object that must be closed before the material is.
inline void AddMaterial(XFileBuilder& b, const XMeshSpec::Material& m, const std::string& name = "") {
  b.Object("Material", name).Floats({m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]}).Floats({8.0});
  b.Floats({0.5, 0.5, 0.5}).Floats({0.0, 0.0, 0.0});
  if (!m.texture.empty()) b.Object("TextureFilename").String(m.texture).End();
  b.End();
}

inline void AddMesh(XFileBuilder& b, const XMeshSpec& mesh) {
  b.Object("Mesh", mesh.name).Ints({static_cast<int64_t>(mesh.positions.size())});
  for (const auto& p : mesh.positions) b.Floats({p[0], p[1], p[2]});
  AddFaceList(b, mesh.faces);
  if (!mesh.normals.empty()) {
    b.Object("MeshNormals").Ints({static_cast<int64_t>(mesh.normals.size())});
    for (const auto& n : mesh.normals) b.Floats({n[0], n[1], n[2]});
    // Reusing the position faces pairs normal i with vertex i, so there must be a normal for each
    // vertex the faces name.
    AddFaceList(b, mesh.faces);
    b.End();
  }
  if (!mesh.uvs.empty()) {
    b.Object("MeshTextureCoords").Ints({static_cast<int64_t>(mesh.uvs.size())});
    for (const auto& t : mesh.uvs) b.Floats({t[0], t[1]});
    b.End();
  }
  if (!mesh.colours.empty()) {
    b.Object("MeshVertexColors").Ints({static_cast<int64_t>(mesh.colours.size())});
    // Integers and floats alternate here, so the binary form gets separate lists: the first one
    // holds the entry count together with the first vertex number, {2, 0} for the square.
    for (const auto& [index, c] : mesh.colours) b.Ints({index}).Floats({c[0], c[1], c[2], c[3]});
    b.End();
  }
  if (!mesh.materials.empty()) {
    b.Object("MeshMaterialList").Ints({static_cast<int64_t>(mesh.materials.size())});
    b.Ints({static_cast<int64_t>(mesh.faceMaterials.size())});
    b.Ints(mesh.faceMaterials);
    for (const XMeshSpec::Material& m : mesh.materials) AddMaterial(b, m);
    b.End();
  }
  b.End();
}

// A square of two triangles in the x/y plane facing -z: two materials (the second naming
// wood.bmp), vertex colours with alpha 0 and alpha 128, texture coordinates, normals.
inline XMeshSpec TwoMaterialSquare() {
  XMeshSpec m;
  m.name = "square";
  // Seen from -z the corners run clockwise, which Direct3D takes as the front by default.
  m.positions = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  m.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  m.uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  // Vertices 2 and 3 have no entry on purpose, so a reader has to supply a colour. The second
  // entry is 0x800A141E as a D3DCOLOR.
  m.colours = {{0, {1, 0, 0, 0}}, {1, {10 / 255.0, 20 / 255.0, 30 / 255.0, 128 / 255.0}}};
  m.faceMaterials = {0, 1};
  m.materials = {{{1, 0.5, 0.25, 1}, ""}, {{0.2, 0.4, 0.6, 1}, "wood.bmp"}};
  return m;
}
