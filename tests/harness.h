// Shared helpers for whole-program runs of WinMain on the headless back-end.
#ifndef TESTS_HARNESS_H
#define TESTS_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "headless.h"
#include "font.h"

inline uint32_t Rgb(uint32_t pixel)
{
    return pixel & 0xFFFFFF;
}

inline uint32_t PixelAt(const platform::Picture& f, int x, int y)
{
    return f.pixels[(size_t)y * (size_t)f.width + (size_t)x];
}

// The read-out as the font draws it: which pixels of a w x h corner are ink.
inline std::vector<bool> TextMask(const std::string& text, int w, int h)
{
    std::vector<uint32_t> canvas((size_t)w * (size_t)h, 0);
    core::SurfaceView t{(uint8_t*)canvas.data(), w * 4, w, h};
    font::Draw(t, 0, 0, text.c_str(), (int)text.size(), 1, false, 0);
    std::vector<bool> mask(canvas.size());
    for (size_t i = 0; i < canvas.size(); i++)
        mask[i] = canvas[i] != 0;
    return mask;
}

// True when the top-left corner, w pixels wide, shows exactly `text` in white over `picture`.
inline bool ShowsText(const platform::Picture& f, const std::string& text, uint32_t picture, int w = 120)
{
    const int h = 12;
    const std::vector<bool> mask = TextMask(text, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t want = mask[(size_t)y * w + x] ? 0xFFFFFFu : picture;
            if (Rgb(PixelAt(f, x, y)) != want)
                return false;
        }
    return true;
}

#endif
