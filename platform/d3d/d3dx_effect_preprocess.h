// The one preprocessor run over a whole effect before anything reads it (glslang's own, with our
// includer): the caller's macros, #include "x" and <x>, #define with arguments, #if and the rest.
// Its output is the text that our front end and glslang both read, with #line directives that name
// each header where it begins and the including file where it ends.
#pragma once
#include <string>
#include <vector>
#include "platform/d3d/d3dx_effect.h"

struct FxDefine {
  std::string name, value;
};

struct EffectIncludes {
  ID3DXInclude* handler = nullptr;  // the caller's; when null, files are looked for as below
  // Where a header is looked for: beside the file that includes it, then in this folder (the
  // effect's own, or the current folder for an effect from memory). UTF-8, '\' or '/' separated.
  std::string effectFolder;
};

// text and fileName are UTF-8. False with "file(line): error: text" lines in *error.
bool PreprocessEffect(const std::string& text, const std::string& fileName, const std::vector<FxDefine>& defines,
                      const EffectIncludes& includes, std::string* out, std::string* error);

// The folder part of a path ("a\\b/c.fx" -> "a\\b"), empty when it has none; UTF-8.
std::string EffectFolderOf(const std::string& path);
