// The seed writer's pieces: one function per family of formats, each writing named files into a
// target's seeds/ folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void WriteSeed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes);
// The bytes of a file an engine writer made, which is then removed.
std::vector<uint8_t> ReadBack(const char* path);
void WriteModelSeeds();    // qzp, qzo, qza, qzb, qzs, x, qzm
void WritePictureSeeds();  // image, qzi, psd
void WriteSoundSeeds();    // wave
void WriteEffectSeeds();   // qze
void WriteLayoutSeeds();   // qzl, map2
void WriteMapSeeds();      // map3, map_data
void WriteForeignModelSeeds();  // lwo, mx, mqo, rok, dxf
