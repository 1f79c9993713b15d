// glslang has no RTTI: under the sanitizer build this file is compiled without UBSan's vptr check.
#include "platform/d3d/d3dx_effect_preprocess.h"
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <algorithm>
#include <memory>
#include <mutex>
#include "platform/d3d/d3dx_effect_compile.h"
#include "platform/d3d/d3dx_effect_text.h"
#include "platform/win/files.h"

namespace {

constexpr size_t kMaxIncludeDepth = 32;

// One header handed to glslang: its text decoded as effect files are, and what the caller's
// handler gave (to close it, and as the parent of the headers it includes).
struct Header {
  std::string text;
  const void* handlerData = nullptr;
  std::unique_ptr<glslang::TShader::Includer::IncludeResult> result;
};

class EffectIncluder final : public glslang::TShader::Includer {
 public:
  explicit EffectIncluder(const EffectIncludes& includes) : includes_(includes) {}
  ~EffectIncluder() override {
    for (auto& h : headers_) Close(*h);
  }

  IncludeResult* includeLocal(const char* name, const char* includer, size_t depth) override {
    return Include(D3DXINC_LOCAL, name, includer, depth);
  }
  IncludeResult* includeSystem(const char* name, const char* includer, size_t depth) override {
    return Include(D3DXINC_SYSTEM, name, includer, depth);
  }
  void releaseInclude(IncludeResult* result) override {
    for (auto it = headers_.begin(); it != headers_.end(); ++it)
      if ((*it)->result.get() == result) {
        Close(**it);
        headers_.erase(it);
        return;
      }
  }

 private:
  void Close(Header& h) {
    if (h.handlerData && includes_.handler) includes_.handler->Close(h.handlerData);
    h.handlerData = nullptr;
  }

  IncludeResult* Include(D3DXINCLUDE_TYPE type, const char* name, const char* includer, size_t depth) {
    if (depth > kMaxIncludeDepth) return Failure("#include nests deeper than 32 files");
    auto header = std::make_unique<Header>();
    std::string found;
    if (includes_.handler) {
      const void* parent = nullptr;
      for (auto& h : headers_)
        if (h->result->headerName == includer) parent = h->handlerData;
      const void* data = nullptr;
      UINT bytes = 0;
      if (includes_.handler->Open(type, EffectUtf8ToCp932(name).c_str(), parent, &data, &bytes) != D3D_OK || !data)
        return nullptr;
      header->handlerData = data;
      header->text = DecodeEffectText(std::string(static_cast<const char*>(data), bytes));
      found = name;
    } else if (!Find(name, includer, &found, &header->text)) {
      return nullptr;
    }
    header->result = std::make_unique<IncludeResult>(found, header->text.data(), header->text.size(), nullptr);
    headers_.push_back(std::move(header));
    return headers_.back()->result.get();
  }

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

  IncludeResult* Failure(const char* message) {
    auto header = std::make_unique<Header>();
    header->text = message;
    header->result = std::make_unique<IncludeResult>(std::string(), header->text.data(), header->text.size(), nullptr);
    headers_.push_back(std::move(header));
    return headers_.back()->result.get();
  }

  const EffectIncludes& includes_;
  std::vector<std::unique_ptr<Header>> headers_;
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
  std::lock_guard<std::mutex> guard(GlslangLock());
  glslang::TShader shader(EShLangFragment);
  const char* source = text.c_str();
  int length = (int)text.size();
  const char* name = fileName.c_str();
  shader.setStringsWithLengthsAndNames(&source, &length, &name, 1);
  if (!preamble.empty()) shader.setPreamble(preamble.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, EShLangFragment, glslang::EShClientOpenGL, 100);
  shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  EffectIncluder includer(includes);
  EShMessages messages = (EShMessages)(EShMsgReadHlsl | EShMsgHlslDX9Compatible);
  if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, messages, out, includer)) {
    TranslateGlslangLog(shader.getInfoLog(), fileName, error);
    return false;
  }
  return true;
}
