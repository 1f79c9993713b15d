// Edits of the effect's HLSL for what the Windows compiler took and glslang's HLSL front end
// refuses: a shader that writes a global parameter, array casts, a for loop's variable used after
// the loop, DWORD in upper case and vector<T, N> / matrix<T, R, C> of half.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/d3d/d3dx_effect_tokens.h"

// Bytes [begin, end) of the text replaced, or blanked (every byte but newlines made a space).
struct FxEdit {
  size_t begin, end;
  std::string with;
  bool blank = false;
};

// A function of the file, by token index: its first token, its parameter list's parentheses and
// its body's braces.
struct FxBody {
  size_t first, paramsOpen, paramsClose, open, close;
};

// A global parameter a shader may write: the HLSL type of a private copy and where one goes.
struct FxGlobal {
  std::string name, type, suffix;  // suffix: the array size, "[4]"
  size_t declarationEnd;           // the byte after the declaration's ';'
};

struct FxRewriteInput {
  const std::vector<FxToken>* tokens = nullptr;
  std::vector<FxBody> bodies;
  std::vector<FxGlobal> globals;
  std::function<bool(const std::string&)> isType;  // built-in, struct and typedef names
};

// Adds the edits and names the globals that got a private copy (read as qz_w_<name> in every
// function; the shader's entry copies the parameter's value in first).
void RewriteForGlslang(const FxRewriteInput& in, std::vector<FxEdit>* edits, std::vector<std::string>* written);

// The text with the edits made: an edit inside another (a technique blanked whole) is dropped.
std::string ApplyFxEdits(const std::string& text, std::vector<FxEdit> edits);
