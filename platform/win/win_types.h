// The basic Windows data types, handles and constants the engine is written against.
#pragma once
#include <cstdint>
#include <cstddef>

typedef int BOOL;
typedef int INT;
typedef short SHORT;
typedef unsigned short USHORT;
typedef unsigned char UCHAR;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef size_t SIZE_T;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// DWORD and LONG rest on fixed 32-bit types because long has 64 bits on 64-bit Linux, which would
// change record layouts.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
// Message parameters are as wide as a pointer, since messages such as WM_CREATE pass a structure's
// address in them.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef int32_t HRESULT;  // 32 bits, as on Windows: failure codes are negative
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef void* LPVOID;
typedef float FLOAT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
#define CALLBACK
#define WINAPI

// Handles are distinct opaque pointer types, as on Windows.
struct HWND__;     typedef HWND__* HWND;
struct HINSTANCE__; typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HMENU__;    typedef HMENU__* HMENU;
struct HICON__;    typedef HICON__* HICON;
struct HCURSOR__;  typedef HCURSOR__* HCURSOR;
struct HBRUSH__;   typedef HBRUSH__* HBRUSH;
struct HFONT__;    typedef HFONT__* HFONT;
struct HDC__;      typedef HDC__* HDC;
typedef void* HANDLE;

// On a little-endian machine a QuadPart of 0x100000002 reads as HighPart 1 and LowPart 2.
union LARGE_INTEGER {
  struct { DWORD LowPart; LONG HighPart; } u;
  LONGLONG QuadPart;
};

struct POINT { LONG x, y; };
struct RECT { LONG left, top, right, bottom; };

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// HIWORD(0x00050003) is 5 and LOWORD is 3. Both are unsigned, so a packed coordinate of -1 reads
// as 65535 until it is cast to short.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// The DWORD step stops sign extension: MAKELPARAM(0, 0x8000) gives 0x80000000 and not a negative
// value in a 64-bit LPARAM.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// Carries a 16-bit number in a pointer, which must never be dereferenced.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
