/*
 * Draws CP932 text on a Direct3D 9 device from glyphs cached in texture atlases. DrawTextA decodes
 * the text, Layout splits it into lines, GlyphOf renders a character on first use and Place packs
 * it on a page, and AddQuad queues its quad there. Flush then uploads changed pages and draws the
 * queued quads inside a StateGuard, at once or, between Begin and End, when End is called. The
 * coverage kept in memory is the master copy, so textures can be dropped and rebuilt at any time.
 * The creation functions all lead to D3DXCreateFontIndirectA, and an HFONT here is a pointer to a
 * GdiFont.
 */
#include "platform/d3d/d3dx_font.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d/d3dx_font_face.h"
#include "platform/win/text_code.h"

namespace {

constexpr DWORD kTextFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr int kPageSize = 512;     // atlas edge; one larger page is made for a glyph that does not fit
constexpr int kMaxPageSize = 2048;

// The layout has to match kTextFvf: a pre-transformed position with rhw, the diffuse colour, then
// one texture coordinate pair. Flush passes its size as the vertex stride.
struct TextVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};

struct Glyph {
  int page = -1;             // -1: nothing to draw (blank, or too large for any page)
  int x = 0, y = 0, width = 0, height = 0;
  // left and top place the bitmap relative to the pen: left to the right of it, top upwards from
  // the baseline. advance moves the pen to the next character.
  int left = 0, top = 0, advance = 0;
};

// One atlas texture with its CPU coverage; shelves are filled left to right, top to bottom.
struct Page {
  int size = kPageSize;
  // One byte per texel, size * size of them, row by row without padding.
  std::vector<uint8_t> coverage;
  // The next glyph goes at (shelfX, shelfY); shelfHeight is the tallest glyph of the open shelf,
  // gap included, and tells where the next shelf starts.
  int shelfX = 0, shelfY = 0, shelfHeight = 0;
  IDirect3DTexture9* texture = nullptr;
  bool dirty = true;         // the texture lacks glyphs the coverage holds
  std::vector<TextVertex> vertices;  // quads waiting for the next flush
};

// UTF-8 to code points; the text came out of the CP932 converter, so it is well formed.
std::vector<uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    // The lead byte gives the number of trail bytes, each adding six bits: E3 81 82 starts with 3,
    // becomes 0xC1, then 0x3042.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) code = (code << 6) | (static_cast<uint8_t>(text[i]) & 0x3F);
    out.push_back(code);
  }
  return out;
}

// Code points of a CP932 text of count bytes (-1: up to the NUL).
std::vector<uint32_t> DecodeCp932(const char* text, INT count) {
  // A count past the end of the text does no harm, because strnlen also stops at the NUL.
  size_t length = count < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(count));
  std::string bytes(text, length);
  std::string utf8;
  if (!Cp932ToUtf8(bytes.c_str(), utf8)) utf8 = Cp932ToUtf8Lossy(bytes.c_str());
  return DecodeUtf8(utf8);
}

bool IsWideBreakable(uint32_t c) { return c >= 0x2E80; }  // CJK text may break between any two characters

// Holds the device in the state text needs for as long as the object lives: the constructor saves
// the listed states and sets its own, the destructor puts the saved ones back. A state that Flush
// comes to depend on has to be added to these tables, or it is neither set nor restored.
class StateGuard {
 public:
  explicit StateGuard(IDirect3DDevice9* device) : device_(device) {
    for (auto& r : renders_) device_->GetRenderState(r.state, &r.saved);
    for (auto& s : stages_) device_->GetTextureStageState(s.stage, s.type, &s.saved);
    for (auto& s : samplers_) device_->GetSamplerState(0, s.type, &s.saved);
    device_->GetFVF(&fvf_);
    // GetTexture adds a reference, which keeps the caller's texture alive while the atlas pages
    // are bound; the destructor gives it back after rebinding.
    device_->GetTexture(0, &texture_);
    for (auto& r : renders_) device_->SetRenderState(r.state, r.value);
    for (auto& s : stages_) device_->SetTextureStageState(s.stage, s.type, s.value);
    for (auto& s : samplers_) device_->SetSamplerState(0, s.type, s.value);
    device_->SetFVF(kTextFvf);
  }
  ~StateGuard() {
    for (auto& r : renders_) device_->SetRenderState(r.state, r.saved);
    for (auto& s : stages_) device_->SetTextureStageState(s.stage, s.type, s.saved);
    for (auto& s : samplers_) device_->SetSamplerState(0, s.type, s.saved);
    device_->SetFVF(fvf_);
    device_->SetTexture(0, texture_);
    if (texture_) texture_->Release();
  }
  // A copy would restore the states twice and release the texture twice.
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;

 private:
  struct Render { D3DRENDERSTATETYPE state; DWORD value; DWORD saved; };
  struct Stage { DWORD stage; D3DTEXTURESTAGESTATETYPE type; DWORD value; DWORD saved; };
  struct Sampler { D3DSAMPLERSTATETYPE type; DWORD value; DWORD saved; };
  IDirect3DDevice9* device_;
  DWORD fvf_ = 0;
  IDirect3DBaseTexture9* texture_ = nullptr;
  Render renders_[15] = {
      {D3DRS_ZENABLE, FALSE, 0}, {D3DRS_ZWRITEENABLE, FALSE, 0}, {D3DRS_ALPHABLENDENABLE, TRUE, 0},
      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, 0}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, 0},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD, 0}, {D3DRS_ALPHATESTENABLE, FALSE, 0}, {D3DRS_FOGENABLE, FALSE, 0},
      {D3DRS_CULLMODE, D3DCULL_NONE, 0}, {D3DRS_FILLMODE, D3DFILL_SOLID, 0}, {D3DRS_STENCILENABLE, FALSE, 0},
      {D3DRS_LIGHTING, FALSE, 0}, {D3DRS_SCISSORTESTENABLE, FALSE, 0}, {D3DRS_COLORWRITEENABLE, 0xF, 0},
      {D3DRS_SEPARATEALPHABLENDENABLE, FALSE, 0}};
  // Texture times vertex colour: atlas texels are white with coverage in alpha, so the colour
  // comes from the vertex and the alpha is coverage times the vertex alpha. Disabling stage 1 ends
  // the cascade there.
  Stage stages_[10] = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE, 0},   {0, D3DTSS_COLORARG1, D3DTA_TEXTURE, 0},
                       {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE, 0},   {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE, 0},
                       {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE, 0},   {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE, 0},
                       {0, D3DTSS_TEXCOORDINDEX, 0, 0},           {0, D3DTSS_TEXTURETRANSFORMFLAGS, 0, 0},
                       {1, D3DTSS_COLOROP, D3DTOP_DISABLE, 0},    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE, 0}};
  // Quads are drawn one texel to one pixel, so point sampling returns the coverage unchanged.
  Sampler samplers_[5] = {{D3DSAMP_MINFILTER, D3DTEXF_POINT, 0}, {D3DSAMP_MAGFILTER, D3DTEXF_POINT, 0},
                          {D3DSAMP_MIPFILTER, D3DTEXF_NONE, 0},  {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP, 0},
                          {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP, 0}};
};

// A reference-counted font that starts with one reference, owned by its creator. It holds a
// reference on the device and owns its face and its atlas textures.
class Font final : public ID3DXFont {
 public:
  Font(IDirect3DDevice9* device, const D3DXFONT_DESCA& desc, std::unique_ptr<FontFace> face)
      : device_(device), desc_(desc), face_(std::move(face)) {
    device_->AddRef();
  }

  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }
  HRESULT GetDescA(D3DXFONT_DESCA* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }

  HRESULT PreloadTextA(const char* text, INT count) override {
    if (!text) return D3DERR_INVALIDCALL;
    // Only renders and packs the glyphs into the cache; the texture upload waits for the next draw
    // that uses the page.
    for (uint32_t c : DecodeCp932(text, count)) GlyphOf(c);
    return D3D_OK;
  }

  // A flag rather than a counter: Begin calls do not nest, and the first End draws everything
  // queued.
  HRESULT Begin() override {
    batching_ = true;
    return D3D_OK;
  }
  HRESULT End() override {
    batching_ = false;
    Flush();
    return D3D_OK;
  }

  // The sprite argument is ignored; text goes straight to the device.
  INT DrawTextA(ID3DXSprite*, const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color) override;
  using ID3DXFont::DrawTextA;

  // Glyph positions, coverage and queued quads survive, so Upload can recreate each texture
  // without rendering a glyph again.
  HRESULT OnLostDevice() override {
    for (Page& page : pages_) {
      if (page.texture) page.texture->Release();
      page.texture = nullptr;
      page.dirty = true;
    }
    return D3D_OK;
  }
  HRESULT OnResetDevice() override { return D3D_OK; }  // textures come back at first draw

 private:
  // Private, so that Release is the way to destroy a font. The textures go first, then the device
  // reference.
  ~Font() override {
    OnLostDevice();
    device_->Release();
  }

  struct Line {
    std::vector<uint32_t> text;
    int width = 0;
  };

  const Glyph& GlyphOf(uint32_t code);
  bool Place(Glyph* glyph, const GlyphBitmap& bitmap);
  std::vector<Line> Layout(const std::vector<uint32_t>& text, DWORD format, int wrapWidth);
  // A tab is a fixed step whatever the column: with a space of 5 pixels it is 40 under
  // DT_EXPANDTABS, otherwise 5. Layout and DrawTextA both measure through here, which keeps line
  // widths and pen positions in agreement.
  int Advance(uint32_t c, DWORD format) {
    if (c == '\t') return (format & DT_EXPANDTABS) ? 8 * GlyphOf(' ').advance : GlyphOf(' ').advance;
    return GlyphOf(c).advance;
  }
  void AddQuad(const Glyph& glyph, int x, int y, D3DCOLOR color, const RECT* clip);
  void Flush();
  bool Upload(Page& page);

  std::atomic<ULONG> references_{1};
  IDirect3DDevice9* device_;
  D3DXFONT_DESCA desc_;
  std::unique_ptr<FontFace> face_;
  // References to the map's elements survive later insertions, so the one GlyphOf returns stays
  // valid while more glyphs are added.
  std::unordered_map<uint32_t, Glyph> glyphs_;
  // Glyphs refer to pages by index because the vector may move its elements when it grows. Pages
  // are never removed, so an index stays good.
  std::vector<Page> pages_;
  bool batching_ = false;
};

// Each code point is rendered once. A failed render is cached too, as a glyph with no page and no
// advance, so it is not tried again at every draw.
const Glyph& Font::GlyphOf(uint32_t code) {
  auto found = glyphs_.find(code);
  if (found != glyphs_.end()) return found->second;
  Glyph glyph;
  GlyphBitmap bitmap;
  if (face_->Render(code, &bitmap)) {
    glyph.left = bitmap.left;
    glyph.top = bitmap.top;
    glyph.advance = bitmap.advance;
    glyph.width = bitmap.width;
    glyph.height = bitmap.height;
    // A blank glyph such as a space keeps page -1 but still has its advance; one too large for any
    // page is likewise skipped yet moves the pen.
    if (bitmap.width > 0 && bitmap.height > 0 && !Place(&glyph, bitmap)) glyph.page = -1;
  }
  return glyphs_.emplace(code, glyph).first->second;
}

// Finds room on a page (a one-texel gap keeps point samples off the neighbours) and copies the
// coverage there.
bool Font::Place(Glyph* glyph, const GlyphBitmap& bitmap) {
  int w = bitmap.width + 1, h = bitmap.height + 1;
  if (w > kMaxPageSize || h > kMaxPageSize) return false;
  // Has a side effect: when the row is full it closes the shelf and opens one below. On a 512 page
  // with shelfX at 500, a w of 20 moves to x 0, one shelfHeight lower.
  auto fits = [&](Page& page) {
    if (page.shelfX + w > page.size) {
      page.shelfY += page.shelfHeight;
      page.shelfX = 0;
      page.shelfHeight = 0;
    }
    return page.shelfX + w <= page.size && page.shelfY + h <= page.size;
  };
  // Only the newest page is tried; once a glyph does not fit there, the space left on it stays
  // unused.
  if (pages_.empty() || !fits(pages_.back())) {
    // Doubles until the glyph fits: a bitmap 600 wide needs 601 and gets a 1024 page. The size
    // test at the top guarantees the loop ends by kMaxPageSize.
    Page page;
    while (page.size < w || page.size < h) page.size *= 2;
    page.coverage.assign(static_cast<size_t>(page.size) * page.size, 0);
    pages_.push_back(std::move(page));
  }
  Page& page = pages_.back();
  glyph->page = static_cast<int>(pages_.size()) - 1;
  glyph->x = page.shelfX;
  glyph->y = page.shelfY;
  for (int y = 0; y < bitmap.height; ++y)
    std::memcpy(&page.coverage[static_cast<size_t>(glyph->y + y) * page.size + glyph->x],
                &bitmap.coverage[static_cast<size_t>(y) * bitmap.width], static_cast<size_t>(bitmap.width));
  page.shelfX += w;
  page.shelfHeight = std::max(page.shelfHeight, h);
  page.dirty = true;
  return true;
}

// Splits the text into lines with their pixel widths, in one pass that appends each character to
// the last line. DT_SINGLELINE drops line feeds and turns wrapping off.
std::vector<Font::Line> Font::Layout(const std::vector<uint32_t>& text, DWORD format, int wrapWidth) {
  // Starts with one line, so lines.back() is valid from the first character; empty text therefore
  // yields one empty line.
  std::vector<Line> lines(1);
  bool single = (format & DT_SINGLELINE) != 0;
  bool wrap = (format & DT_WORDBREAK) && !single && wrapWidth > 0;
  for (uint32_t c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!single) lines.emplace_back();
      continue;
    }
    int advance = Advance(c, format);
    Line& line = lines.back();
    // A space never starts a new line but hangs over the edge. An empty line accepts any
    // character, so one wider than the box gets a line to itself.
    if (wrap && line.width + advance > wrapWidth && !line.text.empty() && c != ' ') {
      // Break after the last space, or between wide characters, or else before this character.
      size_t cut = line.text.size();
      // With 10 pixels a character and a width of 40, "ab cd" overflows at d: the cut falls after
      // the space, "ab" stays, "c" moves down and d joins it. If the new character is wide, the
      // first step matches and nothing moves down with it.
      for (size_t k = line.text.size(); k > 0; --k) {
        if (line.text[k - 1] == ' ' || IsWideBreakable(line.text[k - 1]) || IsWideBreakable(c)) {
          cut = k;
          break;
        }
      }
      Line next;
      next.text.assign(line.text.begin() + static_cast<ptrdiff_t>(cut), line.text.end());
      line.text.resize(cut);
      while (!line.text.empty() && line.text.back() == ' ') line.text.pop_back();
      line.width = 0;
      // Measured afresh, because characters moved to the next line and trailing spaces were
      // removed.
      for (uint32_t k : line.text) line.width += Advance(k, format);
      for (uint32_t k : next.text) next.width += Advance(k, format);
      lines.push_back(std::move(next));
    }
    // Goes through lines.back() again: after a wrap the new line is the last one, and push_back
    // may have left the line reference dangling.
    lines.back().text.push_back(c);
    lines.back().width += advance;
  }
  return lines;
}

// Queues one glyph on its page with its top left corner at x, y in pixels. Nothing reaches the
// device until Flush.
void Font::AddQuad(const Glyph& glyph, int x, int y, D3DCOLOR color, const RECT* clip) {
  if (glyph.page < 0) return;
  Page& page = pages_[static_cast<size_t>(glyph.page)];
  float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  float x1 = x0 + glyph.width, y1 = y0 + glyph.height;
  float u0 = static_cast<float>(glyph.x), v0 = static_cast<float>(glyph.y);
  float u1 = u0 + glyph.width, v1 = v0 + glyph.height;
  if (clip) {  // cut the quad to the rectangle, texels with it
    float cx0 = std::max(x0, static_cast<float>(clip->left)), cy0 = std::max(y0, static_cast<float>(clip->top));
    float cx1 = std::min(x1, static_cast<float>(clip->right)), cy1 = std::min(y1, static_cast<float>(clip->bottom));
    if (cx0 >= cx1 || cy0 >= cy1) return;
    // One pixel is one texel, so the texture edges move by as much as the quad's: a glyph at x -3
    // clipped at 0 starts three texels further in.
    u0 += cx0 - x0;
    v0 += cy0 - y0;
    u1 -= x1 - cx1;
    v1 -= y1 - cy1;
    x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
  }
  // Texel positions become 0 to 1 by the page's own size, since pages can differ in size.
  float scale = 1.0f / static_cast<float>(page.size);
  // Pixel centres of pre-transformed vertices sit on whole coordinates: shift by half a pixel so
  // each texel lands on exactly one pixel.
  TextVertex a{x0 - 0.5f, y0 - 0.5f, 0, 1, color, u0 * scale, v0 * scale};
  TextVertex b{x1 - 0.5f, y0 - 0.5f, 0, 1, color, u1 * scale, v0 * scale};
  TextVertex c{x1 - 0.5f, y1 - 0.5f, 0, 1, color, u1 * scale, v1 * scale};
  TextVertex d{x0 - 0.5f, y1 - 0.5f, 0, 1, color, u0 * scale, v1 * scale};
  // Two triangles, six vertices a glyph, as the triangle list in Flush expects.
  page.vertices.insert(page.vertices.end(), {a, b, c, a, c, d});
}

// Brings the page's texture up to date, creating it if needed. On failure the page stays dirty, so
// the next flush that draws from it tries again.
bool Font::Upload(Page& page) {
  if (!page.texture) {
    if (FAILED(device_->CreateTexture(static_cast<UINT>(page.size), static_cast<UINT>(page.size), 1, 0,
                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &page.texture, nullptr)))
      return false;
    // A new texture has no contents, even if the coverage has not changed since the last upload.
    page.dirty = true;
  }
  if (!page.dirty) return true;
  D3DLOCKED_RECT locked;
  if (FAILED(page.texture->LockRect(0, &locked, nullptr, 0))) return false;
  for (int y = 0; y < page.size; ++y) {
    // Rows are stepped by Pitch, which may be larger than size * 4.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch);
    const uint8_t* coverage = &page.coverage[static_cast<size_t>(y) * page.size];
    // White with the coverage as alpha: 0x80 becomes 0x80FFFFFF.
    for (int x = 0; x < page.size; ++x) row[x] = (static_cast<uint32_t>(coverage[x]) << 24) | 0x00FFFFFFu;
  }
  page.texture->UnlockRect(0);
  page.dirty = false;
  return true;
}

// Draws page by page, so quads queued in one batch reach the screen in page order, not in the
// order of the DrawTextA calls.
void Font::Flush() {
  bool any = false;
  for (const Page& page : pages_) any = any || !page.vertices.empty();
  // With nothing queued the device is left alone, sparing the state save and restore.
  if (!any) return;
  StateGuard states(device_);
  for (Page& page : pages_) {
    if (page.vertices.empty()) continue;
    if (Upload(page)) {
      device_->SetTexture(0, page.texture);
      device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(page.vertices.size() / 3), page.vertices.data(),
                               sizeof(TextVertex));
    }
    // Cleared even when the upload failed: those quads are lost for this draw rather than piling
    // up.
    page.vertices.clear();
  }
}

// Returns the height of the laid out text in pixels, or 0 for a null text or rectangle.
INT Font::DrawTextA(ID3DXSprite*, const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color) {
  if (!text || !rect) return 0;
  std::vector<uint32_t> codes = DecodeCp932(text, count);
  int boxWidth = rect->right - rect->left;
  std::vector<Line> lines = Layout(codes, format, boxWidth);
  int lineHeight = face_->CellHeight();
  int height = static_cast<int>(lines.size()) * lineHeight;
  // Layout returns one line even for empty text, which would otherwise count as a line high.
  if (codes.empty()) height = 0;
  int widest = 0;
  for (const Line& line : lines) widest = std::max(widest, line.width);
  // Measuring only: left and top stay, right and bottom are fitted to the text, and no quad is
  // queued.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int top = rect->top;
  // DT_BOTTOM wins over DT_VCENTER. Text 40 high in a box of 100 starts 60 down with the first and
  // 30 down with the second.
  if (format & DT_BOTTOM) top = rect->bottom - height;
  else if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - height) / 2;
  // Text that overflows the box is cut at its edges unless DT_NOCLIP is given.
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    int x = rect->left;
    if (format & DT_RIGHT) x = rect->right - line.width;
    else if (format & DT_CENTER) x = rect->left + (boxWidth - line.width) / 2;
    // Glyphs hang from the baseline, which lies the face's ascent below the top of the line.
    int baseline = top + static_cast<int>(i) * lineHeight + face_->Ascent();
    for (uint32_t c : line.text) {
      const Glyph& glyph = GlyphOf(c);
      AddQuad(glyph, x + glyph.left, baseline - glyph.top, color, clip);
      x += Advance(c, format);
    }
  }
  if (!batching_) Flush();
  return height;
}

// The GDI font handle carries only its description.
struct GdiFont {
  D3DXFONT_DESCA desc;
};

}  // namespace

HRESULT D3DXCreateFontIndirectA(IDirect3DDevice9* device, const D3DXFONT_DESCA* desc, ID3DXFont** font) {
  if (!font) return D3DERR_INVALIDCALL;
  *font = nullptr;
  if (!device || !desc) return D3DERR_INVALIDCALL;
  FontRequest request;
  request.height = desc->Height;
  request.width = static_cast<int>(desc->Width);
  request.weight = static_cast<int>(desc->Weight);
  request.italic = desc->Italic != FALSE;
  // One byte longer than the field, so a name that fills all LF_FACESIZE bytes still ends with a
  // NUL.
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, desc->FaceName, LF_FACESIZE);
  if (!Cp932ToUtf8(face, request.faceUtf8)) request.faceUtf8 = Cp932ToUtf8Lossy(face);
  std::unique_ptr<FontFace> opened = FontFace::Open(request);
  if (!opened) return E_FAIL;
  *font = new Font(device, *desc, std::move(opened));
  return D3D_OK;
}

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels,
                        BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily,
                        const char* faceName, ID3DXFont** font) {
  D3DXFONT_DESCA desc{};
  desc.Height = height;
  desc.Width = width;
  desc.Weight = weight;
  desc.MipLevels = mipLevels;
  desc.Italic = italic;
  desc.CharSet = static_cast<BYTE>(charSet);
  desc.OutputPrecision = static_cast<BYTE>(outputPrecision);
  desc.Quality = static_cast<BYTE>(quality);
  desc.PitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // desc is zeroed and the last byte is never written, so a long name is cut but stays terminated.
  // A null name leaves the field empty.
  if (faceName) std::strncpy(desc.FaceName, faceName, LF_FACESIZE - 1);
  return D3DXCreateFontIndirectA(device, &desc, font);
}

// The caller owns the handle and frees it with DeleteObject. Escapement, orientation, underline,
// strike-out and clip precision are not kept.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outputPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* faceName) {
  auto* font = new GdiFont{};
  font->desc.Height = height;
  // The field is unsigned: without the clamp, -1 would turn into 4294967295.
  font->desc.Width = static_cast<UINT>(std::max(0, width));
  font->desc.Weight = static_cast<UINT>(std::max(0, weight));
  font->desc.MipLevels = 1;
  font->desc.Italic = italic ? TRUE : FALSE;
  font->desc.CharSet = static_cast<BYTE>(charSet);
  font->desc.OutputPrecision = static_cast<BYTE>(outputPrecision);
  font->desc.Quality = static_cast<BYTE>(quality);
  font->desc.PitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) std::strncpy(font->desc.FaceName, faceName, LF_FACESIZE - 1);
  return reinterpret_cast<HFONT>(font);
}

// Takes only handles made by CreateFontA, since the pointer is cast back unchecked.
BOOL DeleteObject(HFONT font) {
  if (!font) return FALSE;
  delete reinterpret_cast<GdiFont*>(font);
  return TRUE;
}

HRESULT D3DXCreateFont(IDirect3DDevice9* device, HFONT font, ID3DXFont** out) {
  if (!font) {
    if (out) *out = nullptr;
    return D3DERR_INVALIDCALL;
  }
  // The font copies the description, so the handle may be deleted as soon as this returns.
  return D3DXCreateFontIndirectA(device, &reinterpret_cast<GdiFont*>(font)->desc, out);
}
