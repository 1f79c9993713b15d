// DXF text: the 3DFACE entities as four-corner faces of one grey material; everything else in the
// file is passed over.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_timing.h"
#include "core/log.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_import_common.h"
#include "model/model_importers.h"
#include "model/model_store.h"

namespace {

// The blanks and tabs of a line removed, as the line is compared.
std::string_view WithoutBlanks(std::string_view line, std::string* scratch) {
  // Blanks around the text (a code's right-aligned digits) are the common case: a trim, no copy.
  line = TrimBlanks(line);
  bool inner = false;
  for (char c : line) inner |= c == ' ' || c == '\t';
  if (!inner) return line;
  scratch->clear();
  for (char c : line)
    if (c != ' ' && c != '\t') scratch->push_back(c);
  return *scratch;
}

struct DxfFace {
  D3DVECTOR points[4];  // codes 10/20/30 to 13/23/33
};

// The model's corner k of a face is the face's point kCornerPoint[k].
constexpr int kCornerPoint[4] = {2, 1, 0, 3};
// The fewest bytes a whole 3DFACE takes: "0\n3DFACE\n" and twelve coordinates of a two-digit code
// and a one-character value, each on its own line.
constexpr size_t kSmallestFace = 9 + 12 * 5;

enum class DxfRead { kWhole, kRefused };

// The file as group-code / value pairs. An empty line where a code is due is passed over; a code
// that is no whole number refuses the file. Each 3DFACE takes its twelve coordinates from the
// pairs up to the next code 0, in any order. Each face adds its four corners to corners, in the
// model's order.
DxfRead ReadFaces(const std::vector<uint8_t>& bytes, ZeroedArray<D3DVECTOR>* corners, const char** reason) {
  TextLines lines(bytes.data(), bytes.size(), true);
  ReserveLarge(corners, 4 * (bytes.size() / kSmallestFace + 1));
  std::string codeScratch, valueScratch;
  bool inFace = false;
  DxfFace face{};
  unsigned seen = 0;  // one bit per coordinate
  auto finish = [&]() {
    if (!inFace) return true;
    inFace = false;
    if (seen != 0xFFF) return false;
    for (int c = 0; c < 4; ++c) corners->push_back(face.points[kCornerPoint[c]]);
    return true;
  };
  std::string_view line;
  while (lines.Next(&line)) {
    const std::string_view codeText = WithoutBlanks(line, &codeScratch);
    if (codeText.empty()) continue;
    int32_t code = 0;
    if (!ParseInt(codeText, &code)) {
      *reason = "DXF のグループコードが数値ではありません。";
      return DxfRead::kRefused;
    }
    std::string_view value;
    if (!lines.Next(&value)) break;
    value = WithoutBlanks(value, &valueScratch);
    if (code == 0) {
      if (!finish()) {
        *reason = "DXF の 3DFACE に座標が足りません。";
        return DxfRead::kRefused;
      }
      if (value == "3DFACE") {
        inFace = true;
        seen = 0;
        face = DxfFace{};
      }
      continue;
    }
    if (!inFace || code < 10 || code > 33 || code % 10 > 3) continue;
    const int axis = code / 10 - 1, corner = code % 10;
    float v = 0;
    if (!ParseFloat(value, &v)) {
      *reason = "DXF の座標が数値ではありません。";
      return DxfRead::kRefused;
    }
    float* p = &face.points[corner].x;
    p[axis] = v;
    seen |= 1u << (corner * 3 + axis);
  }
  if (lines.tooLong()) {
    *reason = "DXF ファイルに 64KB を超える行があります。";
    return DxfRead::kRefused;
  }
  if (!finish()) {
    *reason = "DXF の 3DFACE に座標が足りません。";
    return DxfRead::kRefused;
  }
  if (corners->empty()) {
    *reason = "DXF ファイルに 3DFACE がありません。";
    return DxfRead::kRefused;
  }
  return DxfRead::kWhole;
}

}  // namespace

bool ReadDxfModel(int32_t slot, const char* path) {
  std::vector<uint8_t> bytes;
  Model3* target = ReadImportedFile(slot, path, &bytes);
  if (!target) return false;
  ZeroedArray<D3DVECTOR> corners;
  const char* reason = "";
  if (ReadFaces(bytes, &corners, &reason) != DxfRead::kWhole) return RefuseModelFile(path, reason);

  std::unique_ptr<Model3> parsed = NewParsedModel(*target, path);
  Model3* m = parsed.get();
  const size_t faces = corners.size() / 4;
  m->positions = std::move(corners);
  ReserveLarge(&m->faces, faces);
  m->faces.resize(faces);
  for (size_t k = 0; k < faces; ++k) {
    ModelFace& face = m->faces[k];
    face.cornerCount = 4;
    for (int c = 0; c < 4; ++c) face.corners[c].position = static_cast<int32_t>(4 * k) + c;
  }
  m->positionCount = static_cast<int32_t>(m->positions.size());
  m->faceCount = static_cast<int32_t>(faces);
  m->colours.assign(1, ModelColour{255, 255, 255, 255});
  m->colourCount = 1;
  m->uvs.assign(1, ModelUv{0, 0});
  m->uvCount = 1;
  ModelMaterial& material = m->materials[0];
  material.doubleSided = 1;
  material.fillMode = 3;
  material.colour[0] = material.colour[1] = material.colour[2] = 200.0f;
  material.colour[3] = 255.0f;
  CommitImportedModel(target, m);
  TimerResetRequest();
  return true;
}
