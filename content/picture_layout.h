// Picture layouts: a list of picture files and a list of cells placing them on the 2D screen, read
// from QZL files, kept in the PictureLayoutStore and drawn with an offset. Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

constexpr int32_t kQzlVersion = 2012000;

struct LayoutCell {
  int32_t picture;  // index into the layout's picture list; below 0 draws nothing
  int32_t x, y;
  int32_t spare;
};

struct LayoutPicture {
  char name[256];  // a path relative to the current folder
  int32_t record;  // the PictureRecord index, -1 until loaded (and after a failed load)
};

struct PictureLayout {
  std::vector<LayoutCell> cells;
  std::vector<LayoutPicture> pictures;
  int32_t slot = -1;
  uint8_t inUse = 0;
  char text[1024] = {};  // the second 256 bytes hold the path of the loaded file
  int32_t version = kQzlVersion;
  int32_t offsetX = 0, offsetY = 0;  // added to every cell's position when drawn
  int32_t spare = 0;
};

constexpr int32_t kLayoutPathOffset = 256;  // where the loaded file's path lies in the text area

// Records by value; a deque, so a layout keeps its address while later layouts are added.
using PictureLayoutStore = std::deque<PictureLayout>;
extern PictureLayoutStore g_pictureLayoutStore;
// The one static layout record: built at start-up and destroyed at exit, used by nothing else.
extern PictureLayout g_pictureLayout;

// The slot, or -1. Slot -1 takes a new one. Only a file whose extension is "qzl" (any case) is read;
// another extension loads nothing and still returns the slot.
int32_t LoadQzlLayout(int32_t slot, const char* file);
int32_t LoadQzlLayoutNew(const char* file);
bool ApplyQzlFile(int32_t slot, int32_t version, const char* file);  // the version check, the body, the pictures
// Reads the whole file into a separate record and, when it passes, puts its version, cells and
// pictures (each unloaded) into the layout; false with a log line for a refused file.
bool ReadQzlBody(PictureLayout* layout, const char* file);
void DrawPictureLayout(const PictureLayout* layout);  // every cell naming a loaded picture of the list

int32_t NewPictureLayoutSlot();               // the first free record (marked in use), else a new one
PictureLayout* GetPictureLayout(int32_t slot);  // null outside the store
int32_t PictureLayoutCount();
void ResetPictureLayout(PictureLayout* layout);  // no cells or pictures, free, slot -1, version, offsets 0
void ClearPictureLayout(int32_t slot);           // no cells or pictures, free
void ClearAllPictureLayouts();                   // shutdown: every record cleared and destroyed, the store emptied
void DestroyPictureLayout(PictureLayout* layout);  // frees the lists' storage
void InitPictureLayout(PictureLayout* layout);     // as a new record: text area cleared, then reset

int32_t AddLayoutCell(PictureLayout* layout, int32_t index, int32_t x, int32_t y, int32_t spare);  // the cell's index
void SetLayoutOffset(PictureLayout* layout, int32_t x, int32_t y);
bool WriteQzlFile(PictureLayout* layout, const char* path);  // false when any write or the close fails
