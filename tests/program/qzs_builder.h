// Builds .QZS file images byte by byte from the format's layout: a skipped word, the version, the
// variables, then the functions with their lines. Raw pieces let a test write counts and lengths
// that disagree with what follows.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct QzsLine {
  int32_t command = 0;
  float a[5] = {0, 0, 0, 0, 0};
  std::string text;
  int32_t refs[5] = {-1, -1, -1, -1, -1};
  int32_t spare[5] = {0, 0, 0, 0, 0};
};

// A line whose arguments are all literals.
inline QzsLine Line(int32_t command, std::initializer_list<float> args = {}, std::string text = "") {
  QzsLine line;
  line.command = command;
  int i = 0;
  for (float v : args) line.a[i++] = v;
  line.text = std::move(text);
  return line;
}

// The same line with argument n read from variable v.
inline QzsLine Ref(QzsLine line, int n, int32_t variable) {
  line.refs[n] = variable;
  return line;
}

struct QzsVariable {
  std::string name;
  int32_t type = 0;
  float value = 0;
  std::string text;
};

struct QzsFunction {
  std::string name;
  std::vector<QzsLine> lines;
};

struct QzsBuilder {
  std::vector<uint8_t> bytes;

  template <typename T>
  QzsBuilder& Put(T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
    return *this;
  }
  QzsBuilder& I32(int32_t v) { return Put(v); }
  QzsBuilder& F32(float v) { return Put(v); }
  QzsBuilder& Raw(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  QzsBuilder& Text(const std::string& s) { return I32(static_cast<int32_t>(s.size())).Raw(s); }

  QzsBuilder& Header(int32_t version = 2003050) { return Raw(std::string("QZS\0", 4)).I32(version); }
  QzsBuilder& Variable(const QzsVariable& v) {
    Text(v.name).I32(v.type);
    if (v.type == 0) F32(v.value);
    if (v.type == 1) Text(v.text);
    return *this;
  }
  QzsBuilder& LineRecord(const QzsLine& line) {
    I32(line.command);
    for (float a : line.a) F32(a);
    Text(line.text);
    for (int32_t s : line.spare) I32(s);
    for (int32_t r : line.refs) I32(r);
    return *this;
  }
  QzsBuilder& Function(const QzsFunction& f) {
    Text(f.name).I32(static_cast<int32_t>(f.lines.size()));
    for (const QzsLine& line : f.lines) LineRecord(line);
    return *this;
  }
};

// A whole file: no variables unless given, the functions in order.
inline std::vector<uint8_t> BuildQzs(const std::vector<QzsFunction>& functions, const std::vector<QzsVariable>& variables = {}) {
  QzsBuilder b;
  b.Header().I32(static_cast<int32_t>(variables.size()));
  for (const QzsVariable& v : variables) b.Variable(v);
  b.I32(static_cast<int32_t>(functions.size()));
  for (const QzsFunction& f : functions) b.Function(f);
  return b.bytes;
}

// Function 0 alone.
inline std::vector<uint8_t> BuildMain(const std::vector<QzsLine>& lines) { return BuildQzs({{"メイン", lines}}); }
