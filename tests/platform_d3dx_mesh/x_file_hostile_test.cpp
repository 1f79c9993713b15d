// Hostile X files: every malformed header, token, length, compressed block, count, index and
// nesting is refused whole; out-of-range colour entries and material ids are passed over.
#include <gtest/gtest.h>

#include <string>

#include "x_file_builder.h"
#include "x_mesh_reading.h"

namespace {

// Feeds the loader broken files and expects a failure with a message for each. Most cases take the
// good square from the shared builder and spoil one detail by replacing text, overwriting bytes of
// the compressed form or cutting the end, while RawTokens spells out binary files that the builder
// would not write. A replacement whose text is not found fails the test, so a changed layout in
// the builder cannot leave a case without its fault. Good files are loaded at the end as a
// counter-check.
std::string ReplacedLast(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.rfind(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The replacements below match this text down to its line breaks, such as "Mesh square {" followed
// by "4;" on the next line, so they depend on how the builder lays out its output.
std::string SquareText() {
  XFileBuilder b;
  AddMesh(b, TwoMaterialSquare());
  return Str(b.Text());
}

// Changes the first match only. "3,0,2,3;" stands in the mesh's faces and again in its normal
// faces; this one reaches the former, ReplacedLast the latter.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// A binary file: the header, then raw tokens.
struct RawTokens {
  std::vector<uint8_t> bytes;
  // The header can be swapped for one announcing 64-bit floats, where a list takes eight bytes per
  // value.
  explicit RawTokens(const char* header = "xof 0303bin 0032") { Raw(header, 16); }
  RawTokens& Raw(const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return *this;
  }
  RawTokens& U16(uint16_t v) { return Raw(&v, 2); }
  // Takes any count, true or not. 0x40000000 integers of four bytes, or 0x20000000 doubles of
  // eight, come to exactly 2^32 bytes, which is 0 in 32-bit arithmetic and would slip past a
  // careless length check.
  RawTokens& U32(uint32_t v) { return Raw(&v, 4); }
  RawTokens& Name(const std::string& s) { return U16(1).U32(static_cast<uint32_t>(s.size())).Raw(s.data(), s.size()); }
};

// Opens and closes the same number of objects, so the depth is the only thing that can be wrong
// with the result.
std::string Nested(const std::string& kind, int depth, const std::string& inner) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += kind + " {\n";
  s += inner;
  for (int i = 0; i < depth; ++i) s += "}\n";
  return s;
}

// Small blocks split even this short file into several.
std::vector<uint8_t> SquareCompressed() { return CompressXFile(Bytes(SquareText()), 64); }

// Edits of the first compressed block: its fields at 20 (size out), 22 (size in), 24 ("CK").
std::vector<uint8_t> EditCompressed(size_t offset, std::initializer_list<uint8_t> values) {
  std::vector<uint8_t> b = SquareCompressed();
  size_t i = offset;
  // Overwrites in place and keeps the size. {0x01, 0x80} at 20 reads as 32769, one over the
  // largest block; {65} changes the low byte alone and turns 64 into 65.
  for (uint8_t v : values) b[i++] = v;
  return b;
}

std::vector<uint8_t> WithTotal(uint32_t total) {
  std::vector<uint8_t> b = SquareCompressed();
  // The total sits right after the 16-byte header and counts that header too: 0x10000011 is 256
  // MB, plus 16, plus one byte.
  std::memcpy(&b[16], &total, 4);
  return b;
}

TEST(XFileHostile, MalformedFilesAreRefusedWhole) {
  const std::string square = SquareText();
  // Everything after the header, so that the same mesh can be put behind another header or inside
  // other objects.
  const std::string body = square.substr(16);
  const std::string mesh = body;  // a whole Mesh object
  // This is the total that the compressed form really carries, so one more or one less is the
  // smallest possible lie.
  const uint32_t total = static_cast<uint32_t>(square.size());
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty file", {}},
      {"header cut short", Bytes("xof 0303txt 003")},
      {"magic", Bytes("xog" + square.substr(3))},
      {"version", Bytes("xof 0304" + square.substr(8))},
      {"format", Bytes("xof 0303zip " + square.substr(12))},
      {"float size", Bytes("xof 0303txt 0016" + body)},
      {"control byte in text", Bytes(Replaced(square, "Mesh", "Me\x01sh"))},
      {"unterminated string", Bytes(Replaced(square, "\"wood.bmp\";", "\"wood.bmp;"))},
      {"unterminated GUID", Bytes("xof 0303txt 0032\ntemplate T {\n <3D82AB44-62DA" + std::string(80, '0'))},
      {"binary: unknown token", RawTokens().Name("Mesh").U16(0x0a).U16(0x99).bytes},
      {"binary: odd byte at the end", RawTokens().Name("Mesh").U16(0x0a).Raw("\x0b", 1).bytes},
      {"binary: name past the end", RawTokens().U16(1).U32(0xFFFFFFFFu).Raw("Mesh", 4).bytes},
      {"binary: integer list past the end (wraps in 32 bits)",
       RawTokens().Name("Mesh").U16(0x0a).U16(6).U32(0x40000000u).U32(4).bytes},
      {"binary: double list past the end", RawTokens("xof 0303bin 0064").Name("Mesh").U16(0x0a).U16(7).U32(0x20000000u).U32(0).bytes},
      {"binary: string without its terminator", RawTokens().Name("Mesh").U16(0x0a).U16(2).U32(1).Raw("a", 1).U16(0x0a).bytes},
      {"compressed: block over 32768", EditCompressed(20, {0x01, 0x80})},
      {"compressed: no CK", EditCompressed(24, {'C', 'C'})},
      {"compressed: size out too large", EditCompressed(20, {65})},
      {"compressed: size in too small", EditCompressed(22, {3, 0})},
      {"compressed: total over 256 MB", WithTotal(0x10000011u)},
      {"compressed: total past the blocks", WithTotal(total + 1)},
      {"compressed: total short of the blocks", WithTotal(total - 1)},
      {"compressed: cut inside a block", [] {
         std::vector<uint8_t> b = SquareCompressed();
         // The size field of the last block is left as it was and now promises three bytes more
         // than the file has.
         b.resize(b.size() - 3);
         return b;
       }()},
      {"vertex count over the values left", Bytes(Replaced(square, "Mesh square {\n4;", "Mesh square {\n4294967295;"))},
      {"vertex count one over", Bytes(Replaced(square, "Mesh square {\n4;", "Mesh square {\n5;"))},
      {"corner count over the values left", Bytes(Replaced(square, "2;\n3,0,1,2;", "2;\n4000000000,0,1,2;"))},
      {"face index out of range", Bytes(Replaced(square, "3,0,2,3;", "3,0,2,4;"))},
      {"normal index out of range", Bytes(ReplacedLast(square, "3,0,2,3;", "3,0,2,4;"))},
      {"a count that is not a whole number", Bytes(Replaced(square, "Mesh square {\n4;", "Mesh square {\n4.5;"))},
      {"negative index", Bytes(Replaced(square, "3,0,1,2;", "3,0,-1,2;"))},
      {"a value where an object must be", Bytes(Replaced(square, "MeshNormals {", "MeshNormals 7 8 {"))},
      {"end of file inside an object", Bytes(square.substr(0, square.rfind('}')))},
      {"end of file inside a skipped object", Bytes(square + "Skipped {\n 1; 2;\n")},
      {"end of file inside a template", Bytes("xof 0303txt 0032\ntemplate T {\n <3D82AB44-62DA-11CF-AB39-0020AF71E433>\n")},
      {"nesting deeper than 256 (frames)", Bytes("xof 0303txt 0032\n" + Nested("Frame", 257, mesh))},
      {"nesting deeper than 256 (skipped)", Bytes(square + Nested("Unknown", 300, ""))},
      {"no mesh", Bytes("xof 0303txt 0032\nMaterial m {\n1;1;1;1;;\n1;\n0;0;0;;\n0;0;0;;\n}\n")},
      {"a mesh without triangles", Bytes("xof 0303txt 0032\nMesh {\n2;\n0;0;0;,\n1;0;0;;\n1;\n2;0,1;;\n}\n")},
  };
  // Non-fatal checks let the remaining cases run after a failure, and the case's name tells which
  // one it was.
  for (const Case& c : cases) {
    const LoadedXMesh m = LoadXBytes(c.file);
    EXPECT_TRUE(FAILED(m.result)) << c.what;
    EXPECT_FALSE(m.problem.empty()) << c.what;
  }
  // The fixture itself and deep but allowed nesting read.
  EXPECT_EQ(LoadXBytes(Bytes(square)).result, D3D_OK);
  // 250 frames and the four levels of Mesh, MeshMaterialList, Material and TextureFilename make
  // 254, still within the 256 that the cases above overstep.
  EXPECT_EQ(LoadXBytes(Bytes("xof 0303txt 0032\n" + Nested("Frame", 250, mesh) + Nested("Unknown", 250, ""))).result, D3D_OK);
}

TEST(XFileHostile, OutOfRangeColourEntriesAndMaterialIdsArePassedOver) {
  std::string file = SquareText();
  // The entry meant for vertex 0 now names vertex 9, which leaves vertex 0 without a colour, so
  // opaque white is expected there. The entry's four values must still be read past, or the colour
  // of vertex 1 would come out wrong.
  file = Replaced(file, "MeshVertexColors {\n2;\n0;", "MeshVertexColors {\n2;\n9;");  // vertex 9 does not exist
  // The three lines are the material count, the face count and the ids by face; the second
  // triangle asks for material 7 and ends up with 0.
  file = Replaced(file, "2;\n2;\n0,1;\n", "2;\n2;\n0,7;\n");  // material 7 of 2
  const LoadedXMesh m = LoadXBytes(Bytes(file));
  ASSERT_EQ(m.result, D3D_OK) << m.problem;
  EXPECT_EQ(m.colours[0], 0xFFFFFFFFu);
  EXPECT_EQ(m.colours[1], 0x800A141Eu);
  EXPECT_EQ(m.attributes, (std::vector<DWORD>{0, 0}));
}

}  // namespace
