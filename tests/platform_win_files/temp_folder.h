// A temporary folder for file tests, removed afterwards, and the texts to address it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/path_resolve.h"
#include "platform/win/text_code.h"

// Sources are compiled to CP932; u8 literals stay UTF-8, as host names are.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct TempFolder {
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qz-files-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path = made ? made : "";
    previous = CurrentHostFolder();
  }
  ~TempFolder() {
    SetCurrentHostFolder(previous);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  std::string Host(const std::string& relativeUtf8 = "") const {
    return relativeUtf8.empty() ? path : path + "/" + relativeUtf8;
  }
  // The Windows path (CP932) of the folder itself, to put in front of CP932 relative texts.
  std::string Windows() const {
    std::string cp932;
    HostToWindowsPath(path, cp932);
    return cp932;
  }
  void Write(const std::string& relativeUtf8, const std::string& content) const {
    std::filesystem::path file = Host(relativeUtf8);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  void MakeFolder(const std::string& relativeUtf8) const { std::filesystem::create_directories(Host(relativeUtf8)); }
  bool Exists(const std::string& relativeUtf8) const { return std::filesystem::exists(Host(relativeUtf8)); }

  std::string path;
  std::string previous;
};
