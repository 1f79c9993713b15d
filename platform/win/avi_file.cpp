/*
 * Offers AVIFile-style calls as reference-counted handles over an AviRiffWriter. A caller
 * initialises, opens a file, creates its stream, may wrap that in a compressed stream, sets the
 * format and then writes frames. A compressed stream has no file of its own and passes format and
 * frames to its source. References run from compressed stream to source to file, so handles can be
 * released in any order and the writer is closed when the last one goes. The public calls take one
 * lock and look handles up in g_live before using them.
 */
#include "platform/win/avi_file.h"

#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/win/avi_riff_writer.h"

struct IAVIFile {
  ULONG references = 1;
  AviRiffWriter writer;
  IAVIStream* stream = nullptr;  // its one stream, not counted
};

// One of file and source is set, never both: AVIFileCreateStreamA sets file and
// AVIMakeCompressedStream sets source. The stored format and the write position are kept on the
// file stream, even when calls come through a compressed one.
struct IAVIStream {
  ULONG references = 1;
  IAVIFile* file = nullptr;      // a file stream holds a reference on its file
  IAVIStream* source = nullptr;  // a compressed stream holds one on its source
  AVISTREAMINFOA info{};
  std::vector<uint8_t> format;
  // Zero until a format is accepted, which is how AVIStreamWrite knows that none has been set.
  uint32_t frameBytes = 0;
  LONG next = 0;                 // the next position to write
};

namespace {

// One lock for every file and stream; releases nest (stream, then its source or file).
std::recursive_mutex g_mutex;
// Addresses of objects created and not yet destroyed. A lookup compares the address alone, so an
// unknown handle is refused without being read.
std::unordered_set<const void*> g_live;
int g_initCount = 0;

constexpr DWORD kDibHandler = mmioFOURCC('D', 'I', 'B', ' ');
// Keeps the frame size within 32 bits: 32768 pixels make a row of 98304 bytes, and 32768 such rows
// are 3221225472 bytes, below 2^32.
constexpr int32_t kMaxEdge = 32768;
constexpr LONG kMaxGap = 65536;  // skipped positions one write may fill

bool Live(const void* object) { return object && g_live.count(object); }

ULONG ReleaseStream(IAVIStream* stream);

// Called with g_mutex held, as is ReleaseStream. The handle leaves g_live before the object goes
// away, and closing the writer puts the last indexes in the file.
ULONG ReleaseFile(IAVIFile* file) {
  if (--file->references) return file->references;
  g_live.erase(file);
  file->writer.Close();
  delete file;
  return 0;
}

ULONG ReleaseStream(IAVIStream* stream) {
  if (--stream->references) return stream->references;
  g_live.erase(stream);
  if (stream->source) ReleaseStream(stream->source);
  if (stream->file) {
    // Cleared before the file is released, because that release may delete the file, and a file
    // that lives on must not point at a deleted stream.
    stream->file->stream = nullptr;
    ReleaseFile(stream->file);
  }
  delete stream;
  return 0;
}

// The frame's bytes for a 24-bit BI_RGB header of a sane size; 0 when the format is refused.
uint32_t FrameBytesOf(const BITMAPINFOHEADER& h) {
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 24 || h.biCompression != BI_RGB)
    return 0;
  // A negative height marks a top-down image. Widening to 64 bits first lets even the lowest
  // 32-bit value be negated without overflow.
  int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  if (h.biWidth <= 0 || h.biWidth > kMaxEdge || height == 0 || height > kMaxEdge) return 0;
  // Rows are rounded up to 4 bytes: a width of 3 is 72 bits, (72 + 31) / 32 gives 3 words, so 12
  // bytes a row and 24 for two rows.
  return ((static_cast<uint32_t>(h.biWidth) * 24 + 31) / 32) * 4 * static_cast<uint32_t>(height);
}

HRESULT WriteToFileStream(IAVIStream* stream, LONG start, const void* buffer, LONG size, DWORD flags) {
  if (!stream->file->writer.begun()) return AVIERR_BADFORMAT;
  if (start < stream->next) return AVIERR_BADPARAM;  // frames are written in order
  if (start - stream->next > kMaxGap) return AVIERR_BADPARAM;
  AviRiffWriter& writer = stream->file->writer;
  // Positions skipped (frames whose write failed) become empty chunks, so every later frame
  // keeps its time.
  while (stream->next < start) {
    HRESULT hr = writer.WriteFrame(nullptr, 0, false);
    if (FAILED(hr)) return hr;
    // Moves on with each filler chunk, so after a failure part-way the position still matches the
    // file and a retry resumes there. With next at 3, a write at 5 first fills 3 and 4.
    ++stream->next;
  }
  HRESULT hr = writer.WriteFrame(buffer, static_cast<uint32_t>(size), (flags & AVIIF_KEYFRAME) != 0);
  if (FAILED(hr)) return hr;
  stream->next = start + 1;
  return AVIERR_OK;
}

}  // namespace

void AVIFileInit() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ++g_initCount;
}

void AVIFileExit() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // The count stops at 0, so a surplus exit can't cancel a later init. Files already open go on
  // working, since the count is checked only when opening.
  if (g_initCount > 0) --g_initCount;
}

HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, void*) {
  if (!file) return AVIERR_BADPARAM;
  *file = nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (g_initCount == 0) return AVIERR_ERROR;
  if (!path) return AVIERR_BADPARAM;
  // OF_READ is 0 and can't be tested as a bit, so the check asks for a write bit instead, along
  // with OF_CREATE.
  if (!(mode & OF_CREATE) || !(mode & (OF_WRITE | OF_READWRITE))) return AVIERR_UNSUPPORTED;  // no reading
  auto* opened = new IAVIFile();
  if (!opened->writer.Create(path)) {
    delete opened;
    return AVIERR_FILEOPEN;
  }
  g_live.insert(opened);
  *file = opened;
  return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!Live(file)) return AVIERR_BADHANDLE;
  // Scale and rate must both be above 0 because the header divides by each of them.
  if (!info || info->fccType != streamtypeVIDEO || info->dwScale == 0 || info->dwRate == 0) return AVIERR_BADPARAM;
  if (file->stream) return AVIERR_UNSUPPORTED;  // one stream per file
  auto* made = new IAVIStream();
  made->info = *info;
  // The caller's name may fill the whole array, so the last byte is forced to zero.
  made->info.szName[sizeof made->info.szName - 1] = '\0';
  made->file = file;
  // This reference keeps the file open for the stream even after the caller has released its own
  // file handle.
  ++file->references;
  file->stream = made;
  g_live.insert(made);
  *stream = made;
  return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options, void*) {
  if (!compressed) return AVIERR_BADPARAM;
  *compressed = nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // The source must be a file stream, so compressed streams can't be chained and one step through
  // source always reaches the file.
  if (!Live(source) || !source->file) return AVIERR_BADHANDLE;
  if (!options) return AVIERR_BADPARAM;
  if (options->fccHandler != kDibHandler && options->fccHandler != 0) return AVIERR_NOCOMPRESSOR;
  auto* made = new IAVIStream();
  made->info = source->info;
  made->source = source;
  ++source->references;
  g_live.insert(made);
  *compressed = made;
  return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG size) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!Live(stream)) return AVIERR_BADHANDLE;
  if (!format || size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)) || size > 4096 || position != 0)
    return AVIERR_BADPARAM;
  BITMAPINFOHEADER header;
  std::memcpy(&header, format, sizeof header);
  uint32_t frameBytes = FrameBytesOf(header);
  if (!frameBytes) return AVIERR_BADFORMAT;
  IAVIStream* target = stream->source ? stream->source : stream;
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(format), static_cast<const uint8_t*>(format) + size);
  // The header is already on disk once the writer has begun, so the same format again is harmless
  // but a different one can't be applied.
  if (target->file->writer.begun()) return bytes == target->format ? AVIERR_OK : AVIERR_UNSUPPORTED;
  if (!target->file->writer.Begin(target->info, bytes)) return AVIERR_FILEWRITE;
  // Stored only after Begin succeeds; a failed header write leaves the stream without a format,
  // and the call can be made again.
  target->format = std::move(bytes);
  target->frameBytes = frameBytes;
  stream->frameBytes = frameBytes;
  return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG size, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten) {
  // Both counts are cleared before any check, so every failure reports nothing written.
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!Live(stream)) return AVIERR_BADHANDLE;
  if (samples != 1 || start < 0 || size < 0 || (size > 0 && !buffer)) return AVIERR_BADPARAM;
  IAVIStream* target = stream;
  if (stream->source) {
    // The DIB codec takes whole frames of the format and passes them on unchanged.
    target = stream->source;
    if (!target->frameBytes) return AVIERR_BADFORMAT;
    // Only the compressed path demands a full frame; a write straight to a file stream may have
    // another size, including 0.
    if (static_cast<uint32_t>(size) != target->frameBytes) return AVIERR_BADSIZE;
  }
  HRESULT hr = WriteToFileStream(target, start, buffer, size, flags);
  if (FAILED(hr)) return hr;
  if (samplesWritten) *samplesWritten = 1;
  if (bytesWritten) *bytesWritten = size;
  return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM stream) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return Live(stream) ? ReleaseStream(stream) : 0;
}

ULONG AVIFileRelease(PAVIFILE file) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // A result above 0 means a stream still holds the file, which is then completed when that stream
  // is released.
  return Live(file) ? ReleaseFile(file) : 0;
}
