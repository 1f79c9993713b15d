// The D3DX text font: a GDI-shaped font description turned into an ID3DXFont that draws text with
// the device (glyphs rasterised once into texture atlases, drawn as pre-transformed textured quads).
// Text is CP932, as the engine holds it.
#pragma once
#include "platform/d3d/d3d9.h"

// GDI font description values.
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define PROOF_QUALITY 2
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define LF_FACESIZE 32

// DrawText formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800

struct D3DXFONT_DESCA {
  INT Height;
  UINT Width;
  UINT Weight;
  UINT MipLevels;
  BOOL Italic;
  BYTE CharSet;
  BYTE OutputPrecision;
  BYTE Quality;
  BYTE PitchAndFamily;
  CHAR FaceName[LF_FACESIZE];
};

struct ID3DXSprite;  // text is drawn without a sprite batch; the argument must be null

struct ID3DXFont : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;  // adds a reference
  virtual HRESULT GetDescA(D3DXFONT_DESCA* desc) = 0;
  // Rasterises the glyphs of a text ahead of drawing (count -1: up to the NUL).
  virtual HRESULT PreloadTextA(const char* text, INT count) = 0;
  // Between Begin and End the quads of every DrawTextA are collected and drawn once at End.
  virtual HRESULT Begin() = 0;
  virtual HRESULT End() = 0;
  // Draws a CP932 text (count -1: up to the NUL) into the rectangle with the DT_ formats; returns
  // the height of the text in pixels, 0 on failure. DT_CALCRECT only measures: the rectangle's
  // right and bottom grow to hold the text.
  virtual INT DrawTextA(ID3DXSprite* sprite, const char* text, INT count, RECT* rect, DWORD format,
                        D3DCOLOR color) = 0;
  INT DrawTextA(const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color) {
    return DrawTextA(nullptr, text, count, rect, format, color);
  }
  // Atlas textures are dropped at a loss and rebuilt from the cached glyphs at first use after it.
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels,
                        BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily,
                        const char* faceName, ID3DXFont** font);
HRESULT D3DXCreateFontIndirectA(IDirect3DDevice9* device, const D3DXFONT_DESCA* desc, ID3DXFont** font);

// The GDI font object: only its description, which D3DXCreateFont turns into a device font.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outputPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* faceName);
BOOL DeleteObject(HFONT font);
HRESULT D3DXCreateFont(IDirect3DDevice9* device, HFONT font, ID3DXFont** out);
