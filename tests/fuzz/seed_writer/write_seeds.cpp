/*
 * Fills the seeds folder of each fuzz target with its starting inputs. main stores the fuzz folder
 * from the command line in g_root before it runs the family writers, because WriteSeed builds
 * every path from it. ReadBack turns a file made on disk into bytes for WriteSeed.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "seeds.h"

namespace {
std::string g_root;
}

void WriteSeed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::filesystem::path folder = std::filesystem::path(g_root) / target / "seeds";
  std::filesystem::create_directories(folder);
  FILE* f = std::fopen((folder / name).c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> ReadBack(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  // An int, so that a 0xFF byte stays distinct from EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  std::remove(path);
  return bytes;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TESTS_FUZZ_FOLDER\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  WriteModelSeeds();
  WritePictureSeeds();
  WriteSoundSeeds();
  WriteEffectSeeds();
  WriteLayoutSeeds();
  WriteMapSeeds();
  WriteForeignModelSeeds();
  return 0;
}
