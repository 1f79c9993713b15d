// The MCI media window in the Windows shape: a child window of class "MCIWndClass" that opens one
// media file (WAVE and compressed audio, MIDI, AVI, MPG, WMV and other video, ASX metafiles), plays,
// stops and closes it, and tells its parent when playback stops by itself at the end. A file without
// video tells it a quarter of a second before its last sample, while its tail plays: a play asked
// for in answer follows the last sample without a gap, and a stop or close in answer lets the tail
// (and a MIDI file's ringing notes) play out. A video tells it once its last frame has shown.
//
// Video frames are drawn over the window's rectangle in the parent's client area when the graphics
// device presents; while a video plays, the media window presents the device itself for each frame.
#pragma once
#include "platform/win/win_types.h"

struct IDirect3DDevice9;

#define MCIWND_WINDOW_CLASS "MCIWndClass"

// Window styles of the media window.
#define MCIWNDF_NOAUTOSIZEWINDOW 0x0001u
#define MCIWNDF_NOPLAYBAR 0x0002u
#define MCIWNDF_NOAUTOSIZEMOVIE 0x0004u
#define MCIWNDF_NOMENU 0x0008u
#define MCIWNDF_SHOWNAME 0x0010u
#define MCIWNDF_SHOWPOS 0x0020u
#define MCIWNDF_SHOWMODE 0x0040u
#define MCIWNDF_NOTIFYMODE 0x0100u
#define MCIWNDF_NOTIFYPOS 0x0200u
#define MCIWNDF_NOTIFYSIZE 0x0400u
#define MCIWNDF_NOTIFYERROR 0x1000u
#define MCIWNDF_NOTIFYMEDIA 0x0880u
#define MCIWNDF_NOERRORDLG 0x4000u

// Modes.
#define MCI_MODE_NOT_READY 524
#define MCI_MODE_STOP 525
#define MCI_MODE_PLAY 526
#define MCI_MODE_RECORD 527
#define MCI_MODE_SEEK 528
#define MCI_MODE_PAUSE 529
#define MCI_MODE_OPEN 530

// Messages the media window answers (sent with SendMessageA, or through the functions below).
#define MCIWNDM_GETMODEA (0x0400u + 106u)  // returns the mode
#define MCIWNDM_CAN_PLAY (0x0400u + 144u)  // TRUE when a file is open that can be played
#define MCIWNDM_SETVOLUME (0x0400u + 110u) // lParam: 0..1000
#define MCIWNDM_GETVOLUME (0x0400u + 111u)
#define MCIWNDM_OPENA (0x0400u + 153u)     // lParam: the CP932 file name; 0 on success
#define MCIWNDM_PLAY (0x0400u + 200u + 100u)
#define MCIWNDM_STOP (0x0400u + 200u + 101u)
#define MCIWNDM_CLOSE (0x0400u + 200u + 102u)
// Sent to the parent when the mode changes by itself (the end of the file), with MCIWNDF_NOTIFYMODE:
// wParam the media window, lParam the new mode (MCI_MODE_STOP).
#define MCIWNDM_NOTIFYMODE (0x0400u + 200u)

HWND MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, LPCSTR file);  // null on failure
LONG MCIWndOpen(HWND window, LPCSTR file, UINT flags);  // 0 on success
BOOL MCIWndCanPlay(HWND window);
LONG MCIWndPlay(HWND window);        // from the start when stopped at the end
LONG MCIWndStop(HWND window);
LONG MCIWndClose(HWND window);       // closes the file; the window stays
LONG MCIWndSetVolume(HWND window, LONG volume);  // 0..1000, 1000 is full level
LONG MCIWndGetVolume(HWND window);
LONG MCIWndGetMode(HWND window);
void MCIWndDestroy(HWND window);     // a close message: the window destroys itself

// The graphics device the media window presents video through, asked for at each frame (so a device
// made anew after a reset is found). Set once by the program that owns the device.
void MCIWndSetVideoDeviceSource(IDirect3DDevice9* (*currentDevice)());
