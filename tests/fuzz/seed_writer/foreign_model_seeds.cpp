// LWOB, .mx, .mqo, .rok and DXF seeds: from the tests' byte builders and the line layouts, and
// what the engine's LWOB and .mx writers make of them.
#include <string>

#include "seeds.h"
#include "tests/model/foreign_model_builders.h"

namespace {

// The iterator pair copies the whole length, so zero bytes inside a string survive into the seed.
std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

void WriteForeignModelSeeds() {
  LwoBuilder lwo;
  // POLS entries are a corner count, point indices and a surface number counted from 1 in SRFS
  // order: 4, 0 1 2 3, 1 is a quad in Red. The negative -2 means surface 2 with detail polygons
  // following, here one with the single point 4.
  lwo.Chunk("SRFS", LwoBuilder::Names({"Red", "Blue"}))
      .Chunk("PNTS", LwoBuilder::Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0.5f, 1, 2, 0, 0}))
      .Chunk("POLS", LwoBuilder::Values({4, 0, 1, 2, 3, 1, 3, 0, 1, 4, -2, 1, 1, 4, 2, 6, 0, 1, 5, 2, 3, 4, 1}))
      .Chunk("SURF", LwoBuilder::Surface("Blue", {{"COLR", {0, 0, 200, 0}}, {"DIFF", {1, 0}}}))
      .Chunk("SURF", LwoBuilder::Surface("Red", {{"COLR", {200, 0, 0, 0}}}));
  WriteSeed("lwo", "two-surfaces.lwo", lwo.Bytes());

  MxBuilder mx;
  MxFace face;
  const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The third pass repeats the v write, keeping the index within the two uvs; corner (1, 0, 0)
  // gets (256, 0).
  for (int k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a) face.positions[k][a] = corners[k][a], face.uvs[k][a < 2 ? a : 1] = corners[k][a < 2 ? a : 1] * 256;
  face.colour = 0x00FF8000;
  face.texture = 0;
  mx.faces = {face, face};
  // Only the copy changes: the first face keeps texture 0, the second has none of the names at -1.
  mx.faces[1].material = 1;
  mx.faces[1].texture = -1;
  mx.names = {"wood", ""};
  WriteSeed("mx", "two-quads.mx", mx.Bytes());

  WriteSeed("mqo", "textured-quad.mqo",
            Text("Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nScene {\r\n\tpos 0 0 1500\r\n}\r\n"
                 "Material 2 {\r\n\t\"wood\" col(1.000 1.000 1.000 1.000) dif(0.800) tex(\"C:\\tex\\wood.bmp\")\r\n"
                 "\t\"red\" col(1.000 0.000 0.000 1.000)\r\n}\r\n"
                 "Object \"quad\" {\r\n\tmirror 1\r\n\tvertex 5 {\r\n\t\t0 0 0\r\n\t\t10 0 0\r\n\t\t10 10 0\r\n\t\t0 10 0\r\n"
                 "\t\t5 5 5\r\n\t}\r\n\tface 3 {\r\n\t\t4 V(0 1 2 3) M(0) UV(0 0 1 0 1 1 0 1)\r\n\t\t3 V(0 1 4) M(1)\r\n"
                 "\t\t2 V(3 4)\r\n\t}\r\n}\r\nEof\r\n"));
  // The count in brackets covers one vertex of three 4-byte floats, so exactly 12 raw bytes must
  // follow the newline.
  WriteSeed("mqo", "binary-vertices.mqo",
            Text(std::string("Metasequoia Document\nFormat Text Ver 1.0\nObject \"b\" {\n\tBVertex 1 {\n\t\tVector 1 [12]\n") +
                 std::string(12, '\0') + "\n\t}\n}\nEof\n"));
  WriteSeed("rok", "three-faces.rok", Text(RokText(RokShape{})));
  // The first face repeats its third corner (1, 1, 0) as its fourth, making a triangle; the second
  // lists four distinct corners backwards, from group 13 to 10.
  WriteSeed("dxf", "two-faces.dxf",
            Text("  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n0.0\n 31\n0.0\n"
                 " 12\n1.0\n 22\n1.0\n 32\n0.0\n 13\n1.0\n 23\n1.0\n 33\n0.0\n  0\n3DFACE\n 13\n0\n 23\n0\n 33\n1\n"
                 " 12\n1\n 22\n0\n 32\n1\n 11\n1\n 21\n1\n 31\n1\n 10\n0\n 20\n1\n 30\n1\n  0\nLINE\n 10\n0\n  0\nENDSEC\n  0\nEOF\n"));
}
