// Pictures: image files loaded as textures for 2D drawing, kept in one store for the whole run
// and addressed by PictureHandle (a record index). The table of 1024 handles is "picture n" of the
// program and of movie track n; the store never holds more than 1024 pictures.
#pragma once
#include <cstdint>

#include "render/texture_loader.h"

struct IDirect3DTexture9;

struct PictureRecord {
  uint8_t used;              // set when the record is taken, also when its load then fails
  char name[256];            // the path or file name as given to the load
  char folder[256];
  char file[256];
  char path[512];            // folder "\" file
  IDirect3DTexture9* texture;  // null when the load failed
  ImageInfo info;            // the size in the file; 32 x 32 after a failed load
};

struct PictureHandle {
  int32_t index = -1;
};

constexpr int32_t kPictureHandleCount = 1024;
extern PictureHandle g_pictureHandles[kPictureHandleCount];
extern PictureRecord g_toonRampPicture;
extern PictureRecord g_map2TilePictures[16];

// The store.
int32_t NewPicture();                        // index of the taken record; -1 when the store is full
int32_t LoadPictureByPath(const char* path);  // index, or -1 (the record stays taken)
int32_t LoadPictureFromFolder(const char* folder, const char* file);
void SetPictureTexture(int32_t index);       // stage 0; -1 binds none
void ReleaseAllPictures();
int32_t GetPictureCount();
PictureRecord* GetPictureRecord(int32_t index);  // null outside the store

// Operations on a handle (null, -1 or an unused record: the draws return false and draw nothing).
int32_t LoadPicture(PictureHandle* handle, const char* path);
void ReleasePicture(PictureHandle* handle);
void GetPictureSize(const PictureHandle* handle, float* width, float* height);
bool DrawPicture(const PictureHandle* handle, int32_t x, int32_t y);
bool DrawPictureEx(const PictureHandle* handle, int32_t x, int32_t y, float angle, float scaleX, float scaleY,
                   int32_t r, int32_t g, int32_t b, int32_t a);
bool DrawPictureRotated(const PictureHandle* handle, int32_t x, int32_t y, double angle, int32_t r, int32_t g,
                        int32_t b, int32_t a);
bool DrawPictureColoured(const PictureHandle* handle, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b,
                         int32_t a);
struct PicturePoint {
  double x, y;
};
bool DrawPictureMapped(const PictureHandle* handle, const PicturePoint corners[4], const PicturePoint sources[4],
                       int32_t r, int32_t g, int32_t b, int32_t a);
struct PictureCorner {
  int32_t x, y;
};
bool DrawPictureCorners(const PictureHandle* handle, const PictureCorner corners[4], int32_t r, int32_t g,
                        int32_t b, int32_t a);

// Corners of DrawPictureEx for a w x h picture, in drawing order.
void ComputePictureExCorners(int32_t out[4][2], int32_t x, int32_t y, float w, float h, float angle, float scaleX,
                             float scaleY);

// The spare store (pairs of a separately allocated handle and record).
int32_t NewSparePicture();
int32_t LoadSparePictureFromFolder(const char* folder, const char* file);
int32_t LoadSparePictureByPath(const char* path);
int32_t GetSparePictureCount();
