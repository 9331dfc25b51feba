// Encoders for captured frames, each writing to a file descriptor it is given:
// PNG stills, and animated GIFs that take their frames one at a time.
#ifndef TOOLS_IMAGE_H
#define TOOLS_IMAGE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "views.h"

using platform::Picture;

// Every pixel repeated factor times across and down.
Picture Scaled(const Picture& picture, int factor);

// Where a picture goes in a frame of its own size: scaled by a whole factor, its top left
// at x, y, on black.
struct Framing {
    int scale;
    int32_t width, height, x, y;
};
Picture Framed(const Picture& picture, const Framing& framing);

// Each returns "" on success, else the reason.
std::string WritePng(int fd, const Picture& picture);

// A GIF that loops for ever, one palette per frame: the frame's own colours when it has
// at most 256 of them (exact), else 256 chosen for them by FFmpeg's palette filters, with
// error-diffusion dithering when asked. Memory does not grow with frames.
class GifWriter {
public:
    ~GifWriter();
    std::string Begin(int fd, int32_t width, int32_t height, int scale, bool dither = false);
    std::string Add(const Picture& frame, int delayCentiseconds);
    std::string End();

private:
    struct GifFileType* gif_ = nullptr;
    int fd_ = -1;
    int scale_ = 1;
    bool dither_ = false;
    std::vector<uint8_t> indices_, row_;
};

// The GIF schedule at a rate: frame k is due at round(100 k / rate) centiseconds. Frames
// shown for under 2 cs, which a GIF cannot play, are left out, so that the animation keeps
// its real speed; the delays add up to the duration, to the centisecond.
class GifTiming {
public:
    GifTiming(double rate, int64_t frames) : rate_(rate), frames_(frames) {}
    // The delay of frame k, or 0 when frame k is left out.
    int Delay(int64_t k);

private:
    int64_t Due(int64_t k) const;
    int64_t NextKept(int64_t k) const;
    double rate_;
    int64_t frames_;
    int64_t nextKept_ = 0;
};

#endif
