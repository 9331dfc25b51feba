// DirectDraw 7 for systems without it: one device, display modes through the
// back-end, a flipping pair of 32-bit system-memory surfaces with a pitch,
// locks, device contexts for text, flips and lost surfaces.
#include <string.h>

#include <memory>
#include <vector>

#include "core.h"
#include "views.h"

// Stands in for DirectDraw 7 with one process-wide device and a front and back surface held in
// ordinary memory. Calls must come in order: DirectDrawCreateEx opens the back-end, then exclusive
// access, then a display mode, then the surface pair, whose size and pitch come from that mode. A
// frame is drawn into the back surface through Lock or GetDC and released again, and Flip then
// swaps the two pixel pointers and presents the new front. A lost state shared by the pair refuses
// drawing and flipping until Restore.
const IID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

namespace {

class Surface final : public IDirectDrawSurface7 {
public:
    // Allocates pitch times height bytes, zeroed by the vector: 640 x 480 at a pitch of 2560 takes
    // 1,228,800.
    Surface(int32_t width, int32_t height, int32_t pitch)
        : memory_((size_t)pitch * (size_t)height), pixels_(memory_.data()), width_(width), height_(height),
          pitch_(pitch)
    {
    }

    void Attach(Surface* back) { back_ = back; }
    void Lose() { lost_ = true; }
    core::SurfaceView View() { return {pixels_, pitch_, width_, height_}; }

    HRESULT GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* attached) override
    {
        if (caps)
            core::Given().attachedCaps = *caps;
        if (core::Fault(FaultPoint::GetAttachedSurface) != DD_OK)
            return DDERR_GENERIC;
        if (!caps || !attached || !(caps->dwCaps & DDSCAPS_BACKBUFFER) || !back_)
            return DDERR_INVALIDPARAMS;
        *attached = back_;
        return DD_OK;
    }

    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD, HANDLE) override
    {
        if (rect || !desc || desc->dwSize != sizeof(DDSURFACEDESC2))
            return DDERR_INVALIDPARAMS;
        if (lost_)
            return DDERR_SURFACELOST;
        if (locked_ || dcOut_)
            return DDERR_SURFACEBUSY;
        // The fault plan is asked last, so only about a lock that would otherwise succeed.
        const HRESULT fault = core::Fault(FaultPoint::Lock);
        if (fault != DD_OK)
            return Failed(fault);
        locked_ = true;
        desc->dwFlags |= DDSD_PITCH | DDSD_LPSURFACE;
        desc->dwWidth = (DWORD)width_;
        desc->dwHeight = (DWORD)height_;
        desc->lPitch = pitch_;
        // This address holds only until the next flip, which gives the surface the other buffer,
        // so each frame needs a fresh lock.
        desc->lpSurface = pixels_;
        return DD_OK;
    }

    HRESULT Unlock(LPRECT) override
    {
        // Loss is not checked here, so a surface lost while locked can still be unlocked.
        if (!locked_)
            return DDERR_NOTLOCKED;
        locked_ = false;
        return DD_OK;
    }

    HRESULT GetDC(HDC* dc) override
    {
        if (!dc)
            return DDERR_INVALIDPARAMS;
        if (lost_)
            return DDERR_SURFACELOST;
        if (locked_ || dcOut_)
            return DDERR_SURFACEBUSY;
        const HRESULT fault = core::Fault(FaultPoint::GetDC);
        if (fault != DD_OK)
            return fault;
        // Each call starts afresh with opaque background and black text, so settings made on an
        // earlier context do not carry over. The one dc_ is reused, which is why a second GetDC is
        // refused until ReleaseDC.
        dc_ = HDC__{{pixels_, pitch_, width_, height_}, OPAQUE, 0};
        dcOut_ = true;
        *dc = &dc_;
        return DD_OK;
    }

    HRESULT ReleaseDC(HDC dc) override
    {
        if (!dcOut_ || dc != &dc_)
            return DDERR_INVALIDPARAMS;
        dcOut_ = false;
        return DD_OK;
    }

    // Only the primary flips, and only to its one back buffer.
    HRESULT Flip(LPDIRECTDRAWSURFACE7 target, DWORD) override
    {
        if (target || !back_)
            return DDERR_INVALIDPARAMS;
        if (lost_ || back_->lost_)
            return DDERR_SURFACELOST;
        // Swapping under an open lock or context would leave its holder drawing into the buffer
        // now on show.
        if (Busy() || back_->Busy())
            return DDERR_SURFACEBUSY;
        const HRESULT fault = core::Fault(FaultPoint::Flip);
        if (fault != DD_OK)
            return Failed(fault);
        // Only the pointers move, no pixels are copied. Width, height and pitch stay put, so both
        // surfaces must share them. After an odd number of flips each surface shows memory the
        // other owns, so the two must live equally long.
        std::swap(pixels_, back_->pixels_);
        // View is taken after the swap, so the overlay lands on the finished frame before it is
        // shown.
        core::DrawOverlay(View());
        core::Present(View());
        return DD_OK;
    }

    // Restoring the primary restores the whole flipping chain; the memory is kept.
    HRESULT Restore() override
    {
        // Called on the back surface, which has no back_ of its own, this clears that one alone,
        // and Flip still fails while the primary is lost.
        lost_ = false;
        if (back_)
            back_->lost_ = false;
        return DD_OK;
    }

private:
    bool Busy() const { return locked_ || dcOut_; }

    // A planned loss is real: the whole chain stays lost until it is restored.
    HRESULT Failed(HRESULT result)
    {
        // Goes through the device to mark both surfaces, so later calls fail on lost_ before the
        // plan is asked again. Other results pass through unchanged.
        if (result == DDERR_SURFACELOST)
            core::SurfacesLost();
        return result;
    }

    std::vector<uint8_t> memory_;
    uint8_t* pixels_;
    int32_t width_, height_, pitch_;
    Surface* back_ = nullptr;
    bool locked_ = false, lost_ = false, dcOut_ = false;
    HDC__ dc_{};
};

class DirectDraw final : public IDirectDraw7 {
public:
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        core::Given().cooperativeLevel = flags;
        if (core::Fault(FaultPoint::SetCooperativeLevel) != DD_OK)
            return DDERR_GENERIC;
        const DWORD fullscreen = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;
        // Both bits are required: full screen without exclusive is refused.
        if (!window || (flags & fullscreen) != fullscreen)
            return DDERR_INVALIDPARAMS;
        exclusive_ = true;
        return DD_OK;
    }

    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate, DWORD flags) override
    {
        platform::Given& given = core::Given();
        given.modeWidth = width;
        given.modeHeight = height;
        given.modeBpp = bpp;
        given.refreshRate = refreshRate;
        given.modeFlags = flags;
        if (core::Fault(FaultPoint::SetDisplayMode) != DD_OK)
            return DDERR_GENERIC;
        if (!exclusive_)
            return DDERR_NOEXCLUSIVEMODE;
        // The size limits come first so that the casts to int32_t stay positive, and the back-end
        // prepares a mode only once the policy has accepted it. On failure the previous mode stays
        // in force.
        if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
            !core::OffersMode((int32_t)width, (int32_t)height, (int32_t)bpp) ||
            !core::Backend().setMode((int32_t)width, (int32_t)height))
            return DDERR_UNSUPPORTEDMODE;
        width_ = (int32_t)width;
        height_ = (int32_t)height;
        modeSet_ = true;
        return DD_OK;
    }

    // The flipping pair is the only kind of surface there is.
    HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer) override
    {
        if (desc)
            core::Given().surfaceDesc = *desc;
        if (!desc || !surface || outer || desc->dwSize != sizeof(DDSURFACEDESC2))
            return DDERR_INVALIDPARAMS;
        if (core::Fault(FaultPoint::CreateSurface) != DD_OK)
            return DDERR_GENERIC;
        const DWORD pair = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        // The flags must declare both fields filled in before their values count, and the
        // capabilities must match exactly, with no extra bits.
        if ((desc->dwFlags & (DDSD_CAPS | DDSD_BACKBUFFERCOUNT)) != (DDSD_CAPS | DDSD_BACKBUFFERCOUNT) ||
            desc->ddsCaps.dwCaps != pair || desc->dwBackBufferCount != 1)
            return DDERR_INVALIDPARAMS;
        if (!exclusive_ || !modeSet_)
            return DDERR_NOEXCLUSIVEMODE;
        const int32_t pitch = core::Backend().pitch(width_);
        primary_ = std::make_unique<Surface>(width_, height_, pitch);
        back_ = std::make_unique<Surface>(width_, height_, pitch);
        // Only the primary gets a back buffer, so Flip and GetAttachedSurface on the back surface
        // fail. The device owns both and the caller's pointer is borrowed.
        primary_->Attach(back_.get());
        *surface = primary_.get();
        return DD_OK;
    }

    bool Mode(int32_t* width, int32_t* height) const
    {
        *width = width_;
        *height = height_;
        // Before a mode is set the outputs are 0 x 0 and the result is false.
        return modeSet_;
    }
    Surface* Primary() { return primary_.get(); }
    Surface* Back() { return back_.get(); }

private:
    bool exclusive_ = false, modeSet_ = false;
    int32_t width_ = 0, height_ = 0;
    std::unique_ptr<Surface> primary_, back_;
};

// One device per process, never released, like the host's own objects.
std::unique_ptr<DirectDraw> device;

core::SurfaceView ViewOf(Surface* surface)
{
    // Before the surfaces exist the view has null pixels and zero size, which callers must test
    // for.
    return surface ? surface->View() : core::SurfaceView{nullptr, 0, 0, 0};
}

}  // namespace

HRESULT WINAPI DirectDrawCreateEx(GUID* driver, LPVOID* object, REFIID iid, IUnknown* outer)
{
    if (driver || !object || outer || memcmp(&iid, &IID_IDirectDraw7, sizeof(IID)) != 0)
        return DDERR_INVALIDPARAMS;
    // A planned fault returns before the back-end is opened. Later calls open it again but reuse
    // the same device, with its mode and surfaces.
    if (core::Fault(FaultPoint::DirectDrawCreate) != DD_OK || !core::Backend().open())
        return DDERR_NODIRECTDRAWHW;
    if (!device)
        device = std::make_unique<DirectDraw>();
    *object = static_cast<IDirectDraw7*>(device.get());
    return DD_OK;
}

void core::SurfacesLost()
{
    // May run before any surface exists, and then does nothing.
    if (device && device->Primary()) {
        device->Primary()->Lose();
        device->Back()->Lose();
    }
}

core::SurfaceView platform::FrontSurface()
{
    return ViewOf(device ? device->Primary() : nullptr);
}

core::SurfaceView platform::BackSurface()
{
    return ViewOf(device ? device->Back() : nullptr);
}

bool core::DisplayMode(int32_t* width, int32_t* height)
{
    // Without a device the outputs are left unwritten, so they count only when this returns true.
    return device && device->Mode(width, height);
}
