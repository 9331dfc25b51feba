// The part of DirectDraw 7 that the host uses, for systems that have no DirectDraw.
// The objects are C++ classes behind these interfaces and are called through
// interface pointers exactly as on Windows.
#ifndef FXPLATFORM_DDRAW_H
#define FXPLATFORM_DDRAW_H

#include <windows.h>

// The fixed-width members add up to 16 bytes (4 + 2 + 2 + 8) with no padding, even where long is
// 64 bits.
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID, IID;
typedef const IID& REFIID;

// Stays an incomplete type here, so callers can pass a pointer to it, such as null, but can't call
// through it.
struct IUnknown;

// HRESULT is a signed 32-bit type, so the casts turn codes with the top bit set negative:
// 0x80004005 becomes -2147467259, while DD_OK is 0.
#define DD_OK ((HRESULT)0)
#define DDERR_GENERIC ((HRESULT)0x80004005u)
#define DDERR_INVALIDPARAMS ((HRESULT)0x80070057u)
#define DDERR_NOEXCLUSIVEMODE ((HRESULT)0x887600E1u)
#define DDERR_SURFACEBUSY ((HRESULT)0x887601AEu)
#define DDERR_SURFACELOST ((HRESULT)0x887601C2u)
#define DDERR_WASSTILLDRAWING ((HRESULT)0x8876021Cu)
#define DDERR_UNSUPPORTEDMODE ((HRESULT)0x8876024Eu)
#define DDERR_NODIRECTDRAWHW ((HRESULT)0x88760233u)
#define DDERR_NOTLOCKED ((HRESULT)0x88760248u)

#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_EXCLUSIVE 0x00000010u
#define DDSCL_ALLOWMODEX 0x00000040u

// Bits for dwFlags, combined with OR, that tell which fields of the description hold meaningful
// values.
#define DDSD_CAPS 0x00000001u
#define DDSD_PITCH 0x00000008u
#define DDSD_BACKBUFFERCOUNT 0x00000020u
#define DDSD_LPSURFACE 0x00000800u

#define DDSCAPS_COMPLEX 0x00000008u
#define DDSCAPS_FLIP 0x00000010u
#define DDSCAPS_BACKBUFFER 0x00000004u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u

typedef struct _DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
} DDSCAPS2, *LPDDSCAPS2;

// Only the fields the host reads or writes. Callers set dwSize to
// sizeof(DDSURFACEDESC2); anything else is refused, as DirectDraw does.
typedef struct _DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    // Bytes from the start of one row to the next. It can exceed the visible row's bytes, so step
    // rows by this and not by dwWidth.
    LONG lPitch;
    DWORD dwBackBufferCount;
    LPVOID lpSurface;
    DDSCAPS2 ddsCaps;
} DDSURFACEDESC2, *LPDDSURFACEDESC2;

struct IDirectDrawSurface7;
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;

struct IDirectDrawSurface7 {
    virtual HRESULT GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* attached) = 0;
    virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(LPRECT rect) = 0;
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT Flip(LPDIRECTDRAWSURFACE7 target, DWORD flags) = 0;
    virtual HRESULT Restore() = 0;

protected:
    // Protected and non-virtual, so deleting through an interface pointer doesn't compile. With no
    // Release declared either, callers can't end a surface's life through this interface.
    ~IDirectDrawSurface7() = default;
};

struct IDirectDraw7 {
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate,
                                   DWORD flags) = 0;
    virtual HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface,
                                  IUnknown* outer) = 0;

protected:
    ~IDirectDraw7() = default;
};
typedef IDirectDraw7* LPDIRECTDRAW7;

extern const IID IID_IDirectDraw7;

// The result goes out through an untyped pointer, so what is stored must already be converted to
// the interface that iid names; the caller's cast can't adjust it.
HRESULT WINAPI DirectDrawCreateEx(GUID* driver, LPVOID* object, REFIID iid, IUnknown* outer);

#endif
