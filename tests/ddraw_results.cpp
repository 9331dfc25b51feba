// The DirectDraw results our ddraw.h defines must carry the values Windows gives them:
// this file is compiled against our header by the native tests and against the real
// one by the Windows builds, so a wrong value fails one of the two builds.
#include <windows.h>

#include <ddraw.h>

#define FX_EXPECT_RESULT(name, value) static_assert((HRESULT)(name) == (HRESULT)(value##u), #name);

FX_EXPECT_RESULT(DD_OK, 0x00000000)
FX_EXPECT_RESULT(DDERR_GENERIC, 0x80004005)
FX_EXPECT_RESULT(DDERR_INVALIDPARAMS, 0x80070057)
FX_EXPECT_RESULT(DDERR_NOEXCLUSIVEMODE, 0x887600E1)
FX_EXPECT_RESULT(DDERR_SURFACEBUSY, 0x887601AE)
FX_EXPECT_RESULT(DDERR_SURFACELOST, 0x887601C2)
FX_EXPECT_RESULT(DDERR_WASSTILLDRAWING, 0x8876021C)
FX_EXPECT_RESULT(DDERR_NODIRECTDRAWHW, 0x88760233)
FX_EXPECT_RESULT(DDERR_NOTLOCKED, 0x88760248)
FX_EXPECT_RESULT(DDERR_UNSUPPORTEDMODE, 0x8876024E)
