// The seed writer's pieces: one function per family of formats, each writing named files into a
// target's seeds/ folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void WriteSeed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes);
void WriteModelSeeds();    // qzp, qza, qzb, qzs, x, qzm
void WritePictureSeeds();  // image, qzi
void WriteSoundSeeds();    // wave
void WriteEffectSeeds();   // qze
void WriteForeignModelSeeds();  // lwo, mx, mqo, rok, dxf
