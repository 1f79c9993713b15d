// The strict .mqo reader: the whole text split at blanks, tabs and line ends, dispatched on the
// chunk keywords, into tables of its own. A keyword it does not know fails with its reason.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/mqo_checked.h"

#include "model/model_import_common.h"
#include "platform/win/files.h"

namespace {

// Parses a Metasequoia text model and answers whether it keeps to the accepted subset, with the
// reason in message if not. Run checks the two header lines, then takes token after token and
// hands the Material and Object chunks to their readers, which share the position pos_ and move it
// past what they read. Fail writes the reason and returns false, so a failure travels straight up
// to ReadMqoModelChecked. Line ends are plain separators between chunks, but they close the
// keywords of a material or a face, and a BVertex block is raw bytes.
constexpr size_t kMaxVertices = 160000;

struct MqoTables {
  struct Material {
    float colour[4] = {1, 1, 1, 1};
    float values[5] = {};  // dif, amb, emi, spc, power
    std::string texture, alphaPlane, bump;
  };
  struct Face {
    int32_t v[3] = {}, material = 0;
    float uv[6] = {};
  };
  std::vector<Material> materials;
  std::vector<float> vertices;  // x, y, z
  std::vector<Face> faces;
};

// Keeps a view of the caller's bytes and the path and message pointers, so those must outlive the
// reader.
class CheckedReader {
 public:
  CheckedReader(const std::vector<uint8_t>& bytes, const char* path, char (*message)[512])
      : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path_(path), message_(message) {}

  bool Run() {
    if (Line() != "Metasequoia Document") return Fail("%sのはmqo形式のfileではない(header error)[%s]", path_, "Metasequoia Document");
    if (Line() != "Format Text Ver 1.0") return Fail("Text Ver 1.0にしか対応してません[%s]", path_);
    for (;;) {
      const std::string_view t = Token();
      // Token is empty at the end of the text only, so a file that stops between chunks without
      // "Eof" is accepted too.
      if (t.empty() || t == "Eof") return true;
      if (t == "//") SkipLine();
      else if (t == "TrialNoise") return Fail("[%s]は未対応のチャンクです", std::string(t).c_str());
      else if (t == "Scene" || t == "Blob") {
        if (!SkipBlock()) return Fail("[%s]は未対応のチャンクです", std::string(t).c_str());
      } else if (t == "Material") {
        if (!ReadMaterials()) return false;
      } else if (t == "Object") {
        if (!ReadObject()) return false;
      } else {
        // The token is a view without a terminating zero, so it is copied into a string for %s;
        // the temporary lives until Fail returns.
        return Fail("[%s]は未対応のチャンクです", std::string(t).c_str());
      }
    }
  }

 private:
  std::string_view Line() {
    const size_t end = std::min(text_.find('\n', pos_), text_.size());
    std::string_view line = text_.substr(pos_, end - pos_);
    // Steps over the line end but not beyond the text, so pos_ stays at most text_.size() and the
    // subtraction in ReadBinaryVertices cannot wrap.
    pos_ = end < text_.size() ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  void SkipLine() { Line(); }
  // Whether the line ending at lineEnd holds another token ("\r" is part of its end).
  bool MoreOnLine(size_t lineEnd) {
    while (pos_ < lineEnd && std::strchr(" \t\r", text_[pos_])) ++pos_;
    // A list that ran on to the next line leaves pos_ past lineEnd, which ends the caller's loop
    // as well.
    return pos_ < lineEnd;
  }
  std::string_view Token() {
    while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_])) ++pos_;
    // strchr also finds the terminating zero of its list, so a zero byte separates tokens like a
    // blank.
    const size_t start = pos_;
    while (pos_ < text_.size() && !std::strchr(" \t\r\n", text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  bool Fail(const char* format, ...) {
    if (message_) {
      va_list args;
      va_start(args, format);
      std::vsnprintf(*message_, sizeof *message_, format, args);
      va_end(args);
    }
    return false;
  }
  // Passes a chunk's "{" ... "}", nested chunks included.
  bool SkipBlock() {
    int depth = 0;
    for (std::string_view t = Token(); !t.empty(); t = Token()) {
      for (char c : t) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
      // The depth is also 0 before the first brace, so the end needs a token with "}" as well. "{
      // a { b } }" goes through 1, 2, 1, 0 and stops at the last brace.
      if (depth <= 0 && t.find('}') != std::string_view::npos) return true;
    }
    return false;
  }
  // Numbers inside "keyword(" ... ")" that may run over several tokens; first is the keyword's own.
  int32_t Values(std::string_view first, float* values, int32_t count) {
    // "V(0", "1", "2)" are joined to "0 1 2)", cut at the bracket and give 3 numbers. The result
    // is how many were read, at most count, and callers that need a full list compare it with that
    // number. Without an opening bracket, npos + 1 is 0 and the token is taken whole.
    std::string joined(first.substr(first.find('(') + 1));
    while (joined.find(')') == std::string::npos) {
      const std::string_view t = Token();
      if (t.empty()) break;
      joined += ' ';
      joined += t;
    }
    joined = joined.substr(0, joined.find(')'));
    int32_t got = 0;
    size_t i = 0;
    while (got < count && i < joined.size()) {
      while (i < joined.size() && joined[i] == ' ') ++i;
      if (i >= joined.size()) break;
      size_t used = 0;
      if (!ParseFloatPrefix(std::string_view(joined).substr(i), &values[got], &used)) return got;
      ++got;
      i += used;
    }
    return got;
  }
  // A quoted file name in "keyword(" ... ")"; names hold blanks, so the text is joined.
  std::string Quoted(std::string_view first) {
    std::string joined(first);
    // tex("my wood.png") arrives as two tokens, joined until two quotes and a ")" after the last
    // one are there. A run of blanks in the name comes out as one blank. If the text ends before a
    // second quote, the result is empty.
    while (std::count(joined.begin(), joined.end(), '"') < 2 || joined.find(')', joined.rfind('"')) == std::string::npos) {
      const std::string_view t = Token();
      if (t.empty()) break;
      joined += ' ';
      joined += t;
    }
    const size_t open = joined.find('"');
    const size_t close = open == std::string::npos ? std::string::npos : joined.find('"', open + 1);
    return close == std::string::npos ? std::string() : joined.substr(open + 1, close - open - 1);
  }
  int32_t Count() {
    int32_t n = 0;
    // -1 stands for a missing, unreadable or negative number; 0 is a valid count.
    return ParseInt(Token(), &n) && n >= 0 ? n : -1;
  }

  bool ReadMaterials() {
    const int32_t count = Count();
    if (count < 0 || Token() != "{") return Fail("材質情報が正しく読み出せていません[%s]", "Material");
    for (int32_t j = 0; j < count; ++j) {
      MqoTables::Material material;
      const std::string_view name = Token();
      // A "}" in place of a name means fewer materials than announced; the check after the loop
      // catches more.
      if (name.empty() || name == "}") return Fail("材質情報が正しく読み出せていません[%s]", "Material");
      // The keywords of one material run to the end of its line.
      const size_t lineEnd = std::min(text_.find('\n', pos_), text_.size());
      while (MoreOnLine(lineEnd)) {
        const std::string_view t = Token();
        if (t.empty()) break;
        const std::string key(t.substr(0, t.find('(')));
        if (key == "col") {
          if (Values(t, material.colour, 4) != 4) return Fail("材質情報が正しく読み出せていません[%s]", key.c_str());
        } else if (key == "dif" || key == "amb" || key == "emi" || key == "spc" || key == "power") {
          // The index of a key here is its place in Material::values. The search has no bound of
          // its own, so this list must hold each key that the condition above lets in.
          static const char* const kKeys[] = {"dif", "amb", "emi", "spc", "power"};
          int k = 0;
          while (key != kKeys[k]) ++k;
          if (Values(t, &material.values[k], 1) != 1) return Fail("材質情報が正しく読み出せていません[%s]", key.c_str());
        } else if (key == "tex" || key == "aplane" || key == "bump") {
          (key == "tex" ? material.texture : key == "aplane" ? material.alphaPlane : material.bump) = Quoted(t);
        } else if (key == "//") {
          SkipLine();
          break;
        } else {
          return Fail("未対応のMaterial Chunkです[%s]", key.c_str());
        }
      }
      tables_.materials.push_back(std::move(material));
    }
    if (Token() != "}") return Fail("材質情報が正しく読み出せていません[%s]", "}");
    return true;
  }

  bool ReadObject() {
    Token();  // the name
    if (Token() != "{") return Fail("未対応のObject Chunkです[%s]", "{");
    for (;;) {
      const std::string_view t = Token();
      if (t.empty()) return Fail("未対応のObject Chunkです[%s]", "Eof");
      if (t == "}") return true;
      if (t == "//") {
        SkipLine();
      } else if (t == "patch") {
        int32_t v = 0;
        // A patch value other than 0 is refused, while segment, shading, facet and color are
        // passed over unread.
        if (!ParseInt(Token(), &v) || v != 0) return Fail("未対応のObject Chunkです[%s]", "patch");
      } else if (t == "segment" || t == "shading" || t == "facet") {
        Token();
      } else if (t == "color") {
        for (int i = 0; i < 3; ++i) Token();
      } else if (t == "vertex") {
        const int32_t n = Count();
        // The limit is tested before the multiplications: 160000 * 3 here and 160000 * 12 in
        // ReadBinaryVertices fit an int32_t.
        if (n < 0 || static_cast<size_t>(n) > kMaxVertices || Token() != "{") return Fail("頂点情報が正しく読み出せていません[%s]", "vertex");
        for (int32_t i = 0; i < n * 3; ++i) {
          float v = 0;
          if (!ParseFloat(Token(), &v)) return Fail("頂点情報が正しく読み出せていません[%s]", "vertex");
          tables_.vertices.push_back(v);
        }
        if (Token() != "}") return Fail("頂点情報が正しく読み出せていません[%s]", "}");
      } else if (t == "BVertex") {
        if (!ReadBinaryVertices()) return Fail("頂点情報が正しく読み出せていません[%s]", "BVertex");
      } else if (t == "face") {
        if (!ReadFaces()) return false;
      } else {
        return Fail("未対応のObject Chunkです[%s]", std::string(t).c_str());
      }
    }
  }

  // "BVertex n {", "Vector n [bytes]", then n float triples from the next line on, then "}".
  // The byte count must be n x 12 and lie inside the file.
  bool ReadBinaryVertices() {
    const int32_t n = Count();
    if (n < 0 || static_cast<size_t>(n) > kMaxVertices || Token() != "{" || Token() != "Vector" || Count() != n) return false;
    const std::string_view size = Token();
    int32_t bytes = 0;
    // For 3 vertices the token must be "[36]", 3 * 12 bytes; three characters are the least that
    // hold a digit between brackets.
    if (size.size() < 3 || size.front() != '[' || size.back() != ']' || !ParseInt(size.substr(1, size.size() - 2), &bytes) ||
        bytes != n * 12)
      return false;
    // The data starts right after the line end. Token would skip data bytes that look like blanks,
    // so it cannot be used to get there.
    SkipLine();
    if (text_.size() - pos_ < static_cast<size_t>(bytes)) return false;
    for (int32_t i = 0; i < n * 3; ++i) {
      float v;
      std::memcpy(&v, text_.data() + pos_ + static_cast<size_t>(i) * 4, 4);
      tables_.vertices.push_back(v);
    }
    pos_ += static_cast<size_t>(bytes);
    return Token() == "}";
  }

  bool ReadFaces() {
    const int32_t n = Count();
    if (n < 0 || Token() != "{") return Fail("面情報が正しく読み出せていません[%s]", "face");
    for (int32_t i = 0; i < n; ++i) {
      int32_t corners = 0;
      if (!ParseInt(Token(), &corners)) return Fail("面情報が正しく読み出せていません[%s]", "face");
      if (corners != 3) return Fail("三角形以外の面があります[%d角形]", corners);
      MqoTables::Face face;
      const size_t lineEnd = std::min(text_.find('\n', pos_), text_.size());
      while (MoreOnLine(lineEnd)) {
        const std::string_view t = Token();
        if (t.empty()) break;
        float values[6] = {};
        // rfind at position 0 tests for a prefix, so "UV(" does not match here.
        if (t.rfind("V(", 0) == 0) {
          if (Values(t, values, 3) != 3) return Fail("面情報が正しく読み出せていません[%s]", "V");
          // The indices are read as floats, which hold whole numbers exactly up to 2^24, far above
          // kMaxVertices.
          for (int k = 0; k < 3; ++k) face.v[k] = static_cast<int32_t>(values[k]);
        } else if (t.rfind("M(", 0) == 0) {
          if (Values(t, values, 1) != 1) return Fail("面情報が正しく読み出せていません[%s]", "M");
          face.material = static_cast<int32_t>(values[0]);
        } else if (t.rfind("UV(", 0) == 0) {
          if (Values(t, face.uv, 6) != 6) return Fail("面情報が正しく読み出せていません[%s]", "UV");
        } else {
          // The values are dropped; the call is there to move pos_ past the closing bracket.
          Values(t, values, 6);  // other per-face lists pass
        }
      }
      tables_.faces.push_back(face);
    }
    if (Token() != "}") return Fail("面情報が正しく読み出せていません[%s]", "}");
    return true;
  }

  std::string_view text_;
  const char* path_;
  size_t pos_ = 0;
  char (*message_)[512];
  MqoTables tables_;
};

}  // namespace

bool ReadMqoModelChecked(const char* path, char (*message)[512]) {
  // Emptied first, so a successful read leaves an empty message; a null message is allowed
  // throughout.
  if (message) (*message)[0] = '\0';
  std::vector<uint8_t> bytes;
  if (!path || !ReadFileBytes(path, &bytes)) {
    if (message) std::snprintf(*message, sizeof *message, "%sの読み込みに失敗", path ? path : "");
    return false;
  }
  return CheckedReader(bytes, path, message).Run();
}
