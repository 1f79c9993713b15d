// glslang has no RTTI: under the sanitizer build this file is compiled without UBSan's vptr check.
#include "platform/d3d/d3dx_effect_glslang.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <map>
#include <memory>

namespace {

// glslang's process state: made at the first job of the process, finished at its exit.
void StartGlslang() {
  // A function-local static is constructed once even when several threads arrive together, so both
  // jobs can call this first and only the first call initialises the library.
  static struct GlslangProcess {
    GlslangProcess() { glslang::InitializeProcess(); }
    ~GlslangProcess() { glslang::FinalizeProcess(); }
  } process;
}

// Shared by both jobs, so the text is preprocessed under the same input language, client and
// target settings it is later parsed with.
void SetEnvironment(glslang::TShader* shader, EShLanguage stage) {
  shader->setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
  shader->setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  shader->setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
}

// The library's includer over GlslangHeaders: each result keeps its header's text until released.
class Includer final : public glslang::TShader::Includer {
 public:
  explicit Includer(GlslangHeaders* headers) : headers_(headers) {}
  // Closes the headers the library never released. releaseInclude drops its entry from open_, so
  // each successful Open gets one Close.
  ~Includer() override {
    for (auto& [result, id] : open_) headers_->Close(id);
  }

  IncludeResult* includeLocal(const char* name, const char* includer, size_t depth) override {
    return Include(false, name, includer, depth);
  }
  IncludeResult* includeSystem(const char* name, const char* includer, size_t depth) override {
    return Include(true, name, includer, depth);
  }
  // The text is freed here, but the IncludeResult itself stays in results_ until the Includer is
  // destroyed. A result not in open_, null included, is ignored, so a second release does not
  // close the header twice.
  void releaseInclude(IncludeResult* result) override {
    auto found = open_.find(result);
    if (found == open_.end()) return;
    headers_->Close(found->second);
    texts_.erase(result);
    open_.erase(found);
  }

 private:
  IncludeResult* Include(bool system, const char* name, const char* includer, size_t depth) {
    int id = -1;
    std::string foundName;
    // Held by pointer because the IncludeResult below keeps only the address and size of the
    // characters; moving the unique_ptr into texts_ leaves them where they are.
    auto text = std::make_unique<std::string>();
    // With no headers object, or when Open fails, null tells the library that the include was not
    // found, and nothing is recorded to close.
    if (!headers_ || !headers_->Open(system, name ? name : "", includer ? includer : "", depth, &id, &foundName,
                                     text.get()))
      return nullptr;
    auto* result = new IncludeResult(foundName, text->data(), text->size(), nullptr);
    results_.emplace_back(result);
    texts_[result] = std::move(text);
    open_[result] = id;
    return result;
  }

  // Not owned; it must outlive the Includer, whose destructor still calls it.
  GlslangHeaders* headers_;
  std::vector<std::unique_ptr<IncludeResult>> results_;
  std::map<IncludeResult*, std::unique_ptr<std::string>> texts_;
  std::map<IncludeResult*, int> open_;
};

}  // namespace

bool GlslangPreprocess(const std::string& text, const std::string& fileName, const std::string& preamble,
                       GlslangHeaders* headers, std::string* out, std::string* log) {
  StartGlslang();
  glslang::TShader shader(EShLangFragment);
  // The shader keeps these pointers rather than copies, so the strings and the three locals must
  // live until preprocess returns.
  const char* source = text.c_str();
  int length = (int)text.size();
  const char* name = fileName.c_str();
  shader.setStringsWithLengthsAndNames(&source, &length, &name, 1);
  if (!preamble.empty()) shader.setPreamble(preamble.c_str());
  SetEnvironment(&shader, EShLangFragment);
  // A local, so headers left open are closed on the failure return as well as on success.
  Includer includer(headers);
  EShMessages messages = (EShMessages)(EShMsgReadHlsl | EShMsgHlslDX9Compatible);
  if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, messages, out, includer)) {
    *log = shader.getInfoLog() ? shader.getInfoLog() : "";
    return false;
  }
  return true;
}

bool GlslangCompile(const GlslangShader& in, std::vector<unsigned>* spirv, std::string* log) {
  StartGlslang();
  EShLanguage stage = in.pixel ? EShLangFragment : EShLangVertex;
  glslang::TShader shader(stage);
  const char* text = in.source.c_str();
  int length = (int)in.source.size();
  const char* name = in.fileName.c_str();
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  shader.setEntryPoint(in.entry.c_str());
  shader.setSourceEntryPoint(in.entry.c_str());
  SetEnvironment(&shader, stage);
  shader.setEnvTargetHlslFunctionality1();  // keeps the semantics on the interface
  shader.setHlslIoMapping(true);
  shader.setAutoMapBindings(true);
  shader.setAutoMapLocations(true);
  EShMessages messages = (EShMessages)(EShMsgReadHlsl | EShMsgSpvRules | EShMsgHlslDX9Compatible);
  if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
    *log = shader.getInfoLog() ? shader.getInfoLog() : "";
    return false;
  }
  // Declared after the shader so that it is destroyed first: the program refers to the shader
  // without owning it.
  glslang::TProgram program;
  program.addShader(&shader);
  // mapIO runs only after a successful link; it assigns the bindings and locations requested by
  // the setAutoMap calls above. Errors from here on are in the program's log, not the shader's.
  if (!program.link(messages) || !program.mapIO()) {
    *log = program.getInfoLog() ? program.getInfoLog() : "";
    return false;
  }
  glslang::SpvOptions options;
  options.disableOptimizer = false;
  options.validate = false;
  glslang::GlslangToSpv(*program.getIntermediate(stage), *spirv, &options);
  return true;
}
