/*
 * Turns effect source bytes into one text form and converts names both ways. DecodeEffectText
 * picks the encoding in a fixed order (mark, then IsValidUtf8, then CP932) and rewrites line ends
 * only afterwards, so the CR test works on decoded text. The functions share no state.
 */
#include "platform/d3d/d3dx_effect_text.h"
#include "platform/win/text_code.h"

bool IsValidUtf8(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = (unsigned char)text[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int more;
    unsigned long code;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) more = 1, code = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) more = 2, code = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) more = 3, code = c & 0x07;
    else return false;
    // The last trail byte sits at i + more, so a sequence cut off by the end of the text is
    // rejected before it is read.
    if (i + (size_t)more >= n) return false;
    for (int k = 1; k <= more; ++k) {
      unsigned char t = (unsigned char)text[i + k];
      if ((t & 0xC0) != 0x80) return false;
      code = (code << 6) | (t & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || (code >= 0xD800 && code <= 0xDFFF) ||
        code > 0x10FFFF)
      return false;
    i += (size_t)more + 1;
  }
  return true;
}

std::string EffectCp932ToUtf8(const std::string& cp932) {
  std::string utf8;
  if (Cp932ToUtf8(cp932.c_str(), utf8)) return utf8;
  return Cp932ToUtf8Lossy(cp932.c_str());
}

std::string EffectUtf8ToCp932(const std::string& utf8) {
  std::string cp932;
  return Utf8ToCp932(utf8.c_str(), cp932) ? cp932 : utf8;
}

std::string DecodeEffectText(const std::string& bytes) {
  std::string text;
  if (bytes.size() >= 3 && (unsigned char)bytes[0] == 0xEF && (unsigned char)bytes[1] == 0xBB &&
      (unsigned char)bytes[2] == 0xBF)
    text = bytes.substr(3);
  else if (IsValidUtf8(bytes))
    text = bytes;
  else
    text = EffectCp932ToUtf8(bytes);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    // One LF stands for the CR, and an LF right behind it is skipped: "a\r\nb\rc" becomes
    // "a\nb\nc".
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}
