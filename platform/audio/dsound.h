// DirectSound in the Windows shape: a device object, a primary buffer and secondary buffers of PCM
// that our mixer plays (audio_output.h chooses where the mix goes).
#pragma once
#include "platform/win/win_types.h"

#include "platform/audio/audio_guid.h"
typedef const GUID* LPCGUID;

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
typedef WAVEFORMATEX* LPWAVEFORMATEX;

// A buffer description. dwSize may be the 32-bit original's 36 bytes, this layout's own size, or the
// older 20-byte form without the 3D algorithm.
struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
  BYTE guid3DAlgorithm[16];
};
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

#define DSBCAPS_PRIMARYBUFFER 0x00000001u
#define DSBCAPS_STATIC 0x00000002u
#define DSBCAPS_LOCHARDWARE 0x00000004u
#define DSBCAPS_LOCSOFTWARE 0x00000008u
#define DSBCAPS_CTRL3D 0x00000010u
#define DSBCAPS_CTRLFREQUENCY 0x00000020u
#define DSBCAPS_CTRLPAN 0x00000040u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBCAPS_GLOBALFOCUS 0x00008000u

#define DSSCL_NORMAL 1u
#define DSSCL_PRIORITY 2u
#define DSSCL_EXCLUSIVE 3u
#define DSSCL_WRITEPRIMARY 4u

#define DSBPLAY_LOOPING 0x00000001u

#define DSBSTATUS_PLAYING 0x00000001u
#define DSBSTATUS_BUFFERLOST 0x00000002u
#define DSBSTATUS_LOOPING 0x00000004u

#define DSBLOCK_FROMWRITECURSOR 0x00000001u
#define DSBLOCK_ENTIREBUFFER 0x00000002u

#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBFREQUENCY_ORIGINAL 0u
#define DSBFREQUENCY_MIN 100u
#define DSBFREQUENCY_MAX 200000u
#define DSBSIZE_MIN 4u
#define DSBSIZE_MAX 0x0FFFFFFFu

#define DS_OK ((HRESULT)0)
#define DSERR_INVALIDPARAM ((HRESULT)0x80070057L)
#define DSERR_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define DSERR_GENERIC ((HRESULT)0x80004005L)
#define DSERR_UNSUPPORTED ((HRESULT)0x80004001L)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032L)
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046L)
#define DSERR_BADFORMAT ((HRESULT)0x88780064L)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001EL)
#define DSERR_UNINITIALIZED ((HRESULT)0x887800AAL)

struct IDirectSoundBuffer {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;
  virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;  // bytes
  virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;  // primary buffer only
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;                          // bytes
  virtual HRESULT SetVolume(LONG volume) = 0;  // hundredths of a decibel, -10000 (silence) .. 0
  virtual HRESULT GetVolume(LONG* volume) = 0;
  virtual HRESULT SetPan(LONG pan) = 0;        // -10000 (left only) .. 10000 (right only)
  virtual HRESULT GetPan(LONG* pan) = 0;
  virtual HRESULT SetFrequency(DWORD frequency) = 0;  // samples per second; 0 restores the format's
  virtual HRESULT GetFrequency(DWORD* frequency) = 0;

 protected:
  virtual ~IDirectSoundBuffer() = default;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

struct IDirectSound {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, IDirectSoundBuffer** buffer, void* outer) = 0;

 protected:
  virtual ~IDirectSound() = default;
};
typedef IDirectSound* LPDIRECTSOUND;

// device: null for the default device (the only one). The mix goes to the output of audio_output.h.
HRESULT DirectSoundCreate(LPCGUID device, IDirectSound** sound, void* outer);
