#include "platform/d3d/d3dx_effect_preprocess.h"
#include <algorithm>
#include <memory>
#include "platform/d3d/d3dx_effect_compile.h"
#include "platform/d3d/d3dx_effect_compiler_process.h"
#include "platform/d3d/d3dx_effect_text.h"
#include "platform/win/files.h"

namespace {

constexpr size_t kMaxIncludeDepth = 32;

// One header given to the preprocessor: the name it is known by (the parent of the headers it
// includes) and what the caller's handler gave (to close it).
struct Header {
  std::string name;
  const void* handlerData = nullptr;
  bool open = false;
};

// The effect's headers, from the caller's handler or the file layer; asked for by the compiler.
class EffectIncluder final : public GlslangHeaders {
 public:
  explicit EffectIncluder(const EffectIncludes& includes) : includes_(includes) {}
  ~EffectIncluder() override {
    for (size_t id = 0; id < headers_.size(); ++id) Close((int)id);
  }

  bool Open(bool system, const std::string& name, const std::string& includer, size_t depth, int* id,
            std::string* foundName, std::string* text) override {
    Header header;
    if (depth > kMaxIncludeDepth) {
      *text = "#include nests deeper than 32 files";  // with no name: the include fails with this
    } else if (includes_.handler) {
      const void* parent = nullptr;
      for (const Header& h : headers_)
        if (h.open && h.name == includer) parent = h.handlerData;
      const void* data = nullptr;
      UINT bytes = 0;
      if (includes_.handler->Open(system ? D3DXINC_SYSTEM : D3DXINC_LOCAL, EffectUtf8ToCp932(name).c_str(), parent,
                                  &data, &bytes) != D3D_OK ||
          !data)
        return false;
      header.handlerData = data;
      *text = DecodeEffectText(std::string(static_cast<const char*>(data), bytes));
      header.name = name;
    } else if (!Find(name, includer, &header.name, text)) {
      return false;
    }
    header.open = true;
    *foundName = header.name;
    *id = (int)headers_.size();
    headers_.push_back(header);
    return true;
  }

  void Close(int id) override {
    if (id < 0 || (size_t)id >= headers_.size() || !headers_[(size_t)id].open) return;
    Header& h = headers_[(size_t)id];
    if (h.handlerData && includes_.handler) includes_.handler->Close(h.handlerData);
    h.handlerData = nullptr;
    h.open = false;
  }

 private:
  // Beside the including file, then in the effect's folder; names and folders as the file layer
  // matches them (case-insensitive, '\' and '/' both separators).
  bool Find(const std::string& name, const std::string& includer, std::string* found, std::string* text) {
    bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':'));
    std::vector<std::string> tries;
    if (absolute) {
      tries.push_back(name);
    } else {
      for (const std::string& folder : {EffectFolderOf(includer), includes_.effectFolder}) {
        // Joined with the folder's own separator, so messages show one kind.
        size_t last = folder.find_last_of("\\/");
        std::string separator = last == std::string::npos ? "\\" : folder.substr(last, 1);
        std::string path = folder.empty() ? name : folder + separator + name;
        if (std::find(tries.begin(), tries.end(), path) == tries.end()) tries.push_back(path);
      }
    }
    for (const std::string& path : tries) {
      std::vector<uint8_t> bytes;
      if (!ReadFileBytes(EffectUtf8ToCp932(path).c_str(), &bytes)) continue;
      *found = path;
      *text = DecodeEffectText(std::string(bytes.begin(), bytes.end()));
      return true;
    }
    return false;
  }

  const EffectIncludes& includes_;
  std::vector<Header> headers_;  // by id, closed ones kept so that ids stay
};

}  // namespace

std::string EffectFolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool PreprocessEffect(const std::string& text, const std::string& fileName, const std::vector<FxDefine>& defines,
                      const EffectIncludes& includes, std::string* out, std::string* error) {
  std::string preamble;
  for (const FxDefine& d : defines) preamble += "#define " + d.name + " " + d.value + "\n";
  EffectIncluder includer(includes);
  std::string log;
  switch (RunGlslangPreprocess(text, fileName, preamble, &includer, out, &log)) {
    case GlslangRun::Done: return true;
    case GlslangRun::Refused: TranslateGlslangLog(log.c_str(), fileName, error); return false;
    case GlslangRun::Failed: *error = log; return false;
  }
  return false;
}
