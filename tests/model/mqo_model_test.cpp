// Metasequoia .mqo models through LoadModelFile (materials, objects, faces, textures from the
// model's folder, hostile lines, CRLF and cut copies) and the strict ReadMqoModelChecked.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "../meshes/log_capture.h"
#include "../platform_d3dx_texture/image_fixtures.h"
#include "foreign_model_builders.h"
#include "foreign_model_test_env.h"
#include "model/lib_data_loader.h"
#include "model/model_importers.h"
#include "tests/support/mqo_checked.h"

namespace {

// Each loading test composes a small text model, hands it to the loader and compares the Model3
// left in the store with values worked out from that text. This text serves the layout test and
// the cutting test, while OneQuad wraps a face line and a material chunk for tests that vary only
// those. The texture test also sends load requests of its own, because there the folder and the
// file name must be given apart. The last test passes files straight to the strict reader, which
// takes a message buffer instead of a model slot.
const char* const kTwoObjects =
    "Metasequoia Document\n"
    "Format Text Ver 1.0\n"
    "\n"
    "Scene {\n"
    "\tpos 0.0000 0.0000 1500.0000\n"
    "}\n"
    "Material 3 {\n"
    "\t\"red\" col(0.500 0.250 1.000 1.000) dif(0.800) amb(0.600)\n"
    "\t\"plain\" col(1.000 1.000 1.000 1.000)\n"
    "\t\"third\" col(0.000 1.000 0.000 1.000)\n"
    "}\n"
    "Object \"one\" {\n"
    "\tvertex 4 {\n"
    "\t\t1.0000 2.0000 3.0000\n"
    "\t\t10.0000 0.0000 0.0000\n"
    "\t\t10.0000 10.0000 0.0000\n"
    "\t\t0.0000 10.0000 0.0000\n"
    "\t}\n"
    "\tface 2 {\n"
    "\t\t4 V(0 1 2 3) M(1) UV(0.00000 0.00000 1.00000 0.00000 1.00000 1.00000 0.00000 1.00000)\n"
    "\t\t3 V(0 1 2) M(0)\n"
    "\t}\n"
    "}\n"
    "Object \"two\" {\n"
    "\tvertex 4 {\n"
    "\t\t0 0 0\n"
    "\t\t1 0 0\n"
    "\t\t1 1 0\n"
    "\t\t0 1 0\n"
    "\t}\n"
    "\tface 1 {\n"
    "\t\t3 V(1 2 3) M(0) UV(0 0 1 0 1 1)\n"
    "\t}\n"
    "}\n"
    "Eof\n";

// The four vertices form a unit square and the face count is fixed at 1, so faceLine must be a
// single line; its indices may lie outside 0 to 3 on purpose. The materials text goes in as it
// stands and must be empty or a whole chunk ending in a newline.
std::string OneQuad(const std::string& materials, const std::string& faceLine) {
  return "Metasequoia Document\nFormat Text Ver 1.0\n" + materials +
         "Object \"o\" {\n\tvertex 4 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t1 1 0\n\t\t0 1 0\n\t}\n\tface 1 {\n\t\t" + faceLine +
         "\n\t}\n}\nEof\n";
}

// There is no bounds check, so f must be below faceCount.
const ModelFace& FaceOf(const Model3* m, int f) { return m->faces[f]; }

// Adds nothing to the fixture; the separate name gives these tests their own gtest suite.
class MqoModelTest : public ForeignModelTest {};

TEST_F(MqoModelTest, MaterialsObjectsAndFacesOfTheLayoutInLfAndCrlf) {
  // Both line endings have to give the same model, so the expectations below run once for each.
  for (const std::string& text : {std::string(kTwoObjects), WithCrLf(kTwoObjects)}) {
    const Model3* m = Load(TextBytes(text), "two.mqo");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->file), windowsFolder_ + "\\two.mqo");
    ASSERT_EQ(m->positionCount, 8);
    // Positions are scaled by 0.1 and z changes sign: the vertex 1 2 3 arrives as (0.1, 0.2,
    // -0.3).
    EXPECT_FLOAT_EQ(m->positions[0].x, 0.1f);
    EXPECT_FLOAT_EQ(m->positions[0].y, 0.2f);
    EXPECT_FLOAT_EQ(m->positions[0].z, -0.3f);
    ASSERT_EQ(m->faceCount, 3);
    const ModelFace& quad = FaceOf(m, 0);
    EXPECT_EQ(quad.cornerCount, 4);
    EXPECT_EQ(quad.material, 1);
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(m->uvs[quad.corners[k].uv].u, uvs[k][0]);
      EXPECT_EQ(m->uvs[quad.corners[k].uv].v, uvs[k][1]);
    }
    EXPECT_EQ(m->uvs[FaceOf(m, 1).corners[2].uv].u, 0);  // no UV list: (0, 0)
    // The second object's faces name positions 4..7.
    EXPECT_EQ(FaceOf(m, 2).corners[0].position, 5);
    // Object two starts after the four vertices of object one, so V(1 2 3) becomes 4 + 1 = 5 up to
    // 4 + 3 = 7.
    EXPECT_EQ(FaceOf(m, 2).corners[2].position, 7);
    // Two objects, and M(1) names a material of the chunk: two materials.
    ASSERT_EQ(m->materialCount, 2);
    // Colours are kept on a scale of 0 to 255 without rounding: 0.500 * 255 = 127.5 and 0.250 *
    // 255 = 63.75.
    EXPECT_FLOAT_EQ(m->materials[0].colour[0], 127.5f);
    EXPECT_FLOAT_EQ(m->materials[0].colour[1], 63.75f);
    EXPECT_FLOAT_EQ(m->materials[0].colour[2], 255);
    EXPECT_FLOAT_EQ(m->materials[0].colour[3], 255);
    EXPECT_STREQ(m->materials[0].name, "red");
    EXPECT_EQ(m->materials[1].uvMappingMode, 10);
    // No material names a texture, which leaves entry 0 alone; the textures of materials start at
    // entry 1.
    EXPECT_EQ(m->textureCount, 1);
    // m points into the store and must not be used after this; the CRLF pass then starts with an
    // empty store.
    DestroyAllModels();
  }
}

TEST_F(MqoModelTest, TheMaterialCountFollowsTheObjectsAndTheMaterialsFacesName) {
  const std::string three = "Material 3 {\n\t\"a\" col(1 0 0 1)\n\t\"b\" col(0 1 0 1)\n\t\"c\" col(0 0 1 1)\n}\n";
  const Model3* m = Load(TextBytes(OneQuad(three, "4 V(0 1 2 3) M(0)")), "one.mqo");
  ASSERT_NE(m, nullptr);
  // One object and M(0) need one material; the other two of the chunk are not counted.
  EXPECT_EQ(m->materialCount, 1);
  m = Load(TextBytes(OneQuad(three, "4 V(0 1 2 3) M(2)")), "raised.mqo");
  ASSERT_NE(m, nullptr);
  // M(2) lies inside the chunk, so the count rises from 1 to 2 + 1 = 3.
  EXPECT_EQ(m->materialCount, 3);
  EXPECT_EQ(FaceOf(m, 0).material, 2);
  m = Load(TextBytes(OneQuad(three, "4 V(0 1 2 3) M(7)")), "outside.mqo");
  ASSERT_NE(m, nullptr);
  // M(7) lies outside the chunk of three, so the face falls back to material 0 and does not raise
  // the count.
  EXPECT_EQ(m->materialCount, 1);
  EXPECT_EQ(FaceOf(m, 0).material, 0);
  // "col" without the fixed columns reads the same four numbers.
  m = Load(TextBytes(OneQuad("Material 1 {\n\t\"w\" col(1 1 1 1)\n}\n", "4 V(0 1 2 3)")), "white.mqo");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->materials[0].colour[0], 255);
  EXPECT_EQ(m->materials[0].colour[2], 255);
  // 300 objects: 256 materials.
  std::string objects = "Metasequoia Document\nFormat Text Ver 1.0\n";
  // The objects have one vertex and no face each, so the material count can come only from the
  // number of objects.
  for (int i = 0; i < 300; ++i) objects += "Object \"o\" {\n\tvertex 1 {\n\t\t0 0 0\n\t}\n}\n";
  m = Load(TextBytes(objects + "Eof\n"), "many.mqo");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->materialCount, 256);
  // The limit holds for materials alone: all 300 objects still add their vertex.
  EXPECT_EQ(m->positionCount, 300);
}

TEST_F(MqoModelTest, FacesThatNameTooFewOrMissingPositionsAreDropped) {
  // Has to exist before the loads, since the count further down takes in the messages of all three
  // files.
  LogCapture log;
  const Model3* m = Load(TextBytes(OneQuad("", "3 V(0 1 99999)")), "far.mqo");
  ASSERT_NE(m, nullptr);
  // Index 99999 is past the four vertices; the face is lost but the file still loads.
  EXPECT_EQ(m->faceCount, 0);
  m = Load(TextBytes(OneQuad("", "4 V(0 1 2)")), "few.mqo");
  ASSERT_NE(m, nullptr);
  // The line promises four corners and lists three.
  EXPECT_EQ(m->faceCount, 0);
  m = Load(TextBytes(OneQuad("", "4 V(0 -1 2 3)")), "negative.mqo");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->faceCount, 0);
  EXPECT_EQ(log.Count("読み飛ばしました"), 3);
  // A line over 64 KB refuses the file.
  EXPECT_EQ(Load(TextBytes(OneQuad("", "4 V(0 1 2 3) " + std::string(70000, 'x'))), "long.mqo"), nullptr);
}

TEST_F(MqoModelTest, TexturesAreTheLastComponentLoadedFromTheModelsFolderField) {
  // The model is named sub/tex.mqo in the folder of the load: its folder field is that folder,
  // not sub/, so x.bmp is found beside sub/ and 表.bmp, which lies in sub/ alone, is not.
  ASSERT_EQ(mkdir((folder_ + "/sub").c_str(), 0700), 0);
  WriteFile("x.bmp", MakeSolidBmp(2, 2, 1, 2, 3));
  // The file on disk gets a UTF-8 name, while the model text holds the same name in CP932, where
  // its second byte is 0x5C, the backslash. Taking the last path component byte by byte would tear
  // that name apart.
  WriteFile(std::string("sub/") + reinterpret_cast<const char*>(u8"表.bmp"), MakeSolidBmp(2, 2, 4, 5, 6));
  const std::string materials =
      "Material 3 {\n"
      "\t\"a\" col(1 1 1 1) tex(\"..\\..\\..\\etc\\x.bmp\")\n"
      "\t\"b\" col(1 1 1 1)\n"
      "\t\"c\" col(1 1 1 1) tex(\"表.bmp\")\n"
      "}\n";
  // M(2) raises the material count to 3; without it materials[2] would not be there to check.
  WriteFile("sub/tex.mqo", TextBytes(OneQuad(materials, "4 V(0 1 2 3) M(2)")));
  slot_ = AllocModelSlot();
  ASSERT_EQ(RunLoadRequest(slot_, windowsFolder_.c_str(), "sub\\tex.mqo"), slot_);
  const Model3* m = GetModel(slot_);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::string(m->folder), windowsFolder_);
  // Material i uses texture entry i + 1, so the last textured material, 2, has entry 3 and the
  // count is 4.
  ASSERT_EQ(m->textureCount, 4);
  EXPECT_STREQ(m->textures[1].file, "x.bmp");
  EXPECT_STREQ(m->textures[1].path, "\\x.bmp");  // the entry's empty folder and its file
  // Material b has no texture but keeps its entry, or the texture of c would slide down to entry
  // 2.
  EXPECT_EQ(m->textures[2].used, 0);
  EXPECT_STREQ(m->textures[3].file, "表.bmp");
  EXPECT_EQ(m->materials[0].textureIndex, 1);
  // The index and the on flag follow from the model text, so they are set even though this picture
  // is not found.
  EXPECT_EQ(m->materials[2].textureIndex, 3);
  EXPECT_EQ(m->materials[2].textureOn, 1);
  EXPECT_NE(Texture(slot_, 1), nullptr);
  EXPECT_EQ(Texture(slot_, 2), nullptr);
  EXPECT_EQ(Texture(slot_, 3), nullptr);
  // Moved beside sub/, it is found.
  WriteFile(reinterpret_cast<const char*>(u8"表.bmp"), MakeSolidBmp(2, 2, 4, 5, 6));
  // Pictures are looked for during a load, so the model is loaded again, into a new slot.
  slot_ = AllocModelSlot();
  ASSERT_EQ(RunLoadRequest(slot_, windowsFolder_.c_str(), "sub\\tex.mqo"), slot_);
  EXPECT_NE(Texture(slot_, 3), nullptr);
  // Material 2 with a path of two folders alone: entry 3, entries 1 and 2 empty, count 4.
  const std::string only = "Material 3 {\n\t\"a\" col(1 1 1 1)\n\t\"b\" col(1 1 1 1)\n\t\"c\" col(1 1 1 1) tex(\"f\\g\\x.bmp\")\n}\n";
  m = Load(TextBytes(OneQuad(only, "4 V(0 1 2 3) M(2)")), "sub/only.mqo");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->textureCount, 4);
  EXPECT_STREQ(m->textures[3].file, "x.bmp");
  EXPECT_EQ(m->textures[1].used + m->textures[2].used, 0);
}

TEST_F(MqoModelTest, EveryCutCopyLoadsOrIsRefused) {
  const std::string whole = kTwoObjects;
  // Both ends are included: cut 0 gives an empty file and cut == whole.size() the full text.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    const Model3* m = Load(TextBytes(whole.substr(0, cut)), "cut.mqo");
    ASSERT_NE(m, nullptr) << cut;  // the tolerant reader takes what is there
    EXPECT_LE(m->faceCount, 3);
    // Each length makes another model; clearing them keeps hundreds of loads from piling up in the
    // store.
    DestroyAllModels();
  }
}

TEST_F(MqoModelTest, TheCheckedReaderGivesItsReasons) {
  // Handed over as a pointer to the whole array, whose type carries the size 512.
  char message[512];
  const std::string triangles =
      "Metasequoia Document\nFormat Text Ver 1.0\nScene {\n\tdirlights 1 {\n\t\tlight {\n\t\t\tdir 0 1 0\n\t\t}\n\t}\n}\n"
      "Material 1 {\n\t\"a\" col(1.000 1.000 1.000 1.000) dif(0.8) tex(\"a b.bmp\")\n}\n"
      "Object \"o\" {\n\tpatch 0\n\tshading 1\n\tcolor 0.5 0.5 0.5\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
      "\tface 1 {\n\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\n\t}\n}\nEof\n";
  // The accepted text has nested light chunks, object settings before the vertices and a blank
  // inside a texture name, which a reader splitting at blanks would break.
  EXPECT_TRUE(ReadMqoModelChecked(WriteFile("ok.mqo", TextBytes(triangles)).c_str(), &message)) << message;
  EXPECT_TRUE(ReadMqoModelChecked(WriteFile("okcrlf.mqo", TextBytes(WithCrLf(triangles))).c_str(), &message)) << message;
  struct Case {
    std::string text;
    std::string reason;
  };
  const std::string head = "Metasequoia Document\nFormat Text Ver 1.0\n";
  // The tolerant loader accepts this four-cornered face; the strict reader takes triangles only
  // and puts the corner count in its message.
  const std::string quad = head + "Object \"o\" {\n\tvertex 4 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t1 1 0\n\t\t0 1 0\n\t}\n\tface 1 {\n\t\t4 V(0 1 2 3)\n\t}\n}\nEof\n";
  // BVertex of 2 vertices whose 24 bytes are not all there.
  const std::string binary = head + "Object \"o\" {\n\tBVertex 2 {\n\t\tVector 2 [24]\n" + std::string(10, '\0');
  for (const Case& c : {Case{"Metasequoia\n", "header error"}, Case{"Metasequoia Document\nFormat Text Ver 2.0\n", "Text Ver 1.0"},
                        Case{quad, "三角形以外の面があります[4角形]"}, Case{head + "TrialNoise {\n}\n", "[TrialNoise]は未対応のチャンクです"},
                        Case{head + "Thing {\n}\n", "[Thing]は未対応のチャンクです"}, Case{binary, "頂点情報が正しく読み出せていません"},
                        Case{head + "Material 2 {\n\t\"a\" col(1 1 1 1)\n", "材質情報が正しく読み出せていません"},
                        Case{head + "Material 1 {\n\t\"a\" shine(1)\n}\n", "未対応のMaterial Chunkです[shine]"}}) {
    SCOPED_TRACE(c.reason);
    EXPECT_FALSE(ReadMqoModelChecked(WriteFile("bad.mqo", TextBytes(c.text)).c_str(), &message));
    // The reason only has to occur somewhere in the message; the text around it is left open.
    EXPECT_NE(std::string(message).find(c.reason), std::string::npos) << message;
  }
  EXPECT_FALSE(ReadMqoModelChecked((windowsFolder_ + "\\missing.mqo").c_str(), &message));
  EXPECT_NE(std::string(message).find("の読み込みに失敗"), std::string::npos);
}

}  // namespace
