/*
 * Turns pictures of 0xRRGGBB pixels into PNG or GIF data on a caller's descriptor, and says
 * failures as text, empty on success. A GIF goes through Begin, then Add for each frame, then End;
 * Add gives the frame a palette and indices of its own and enlarges the indices while writing them
 * out. giflib hands its bytes to WriteToFd, which leaves the system's error in writeError for
 * GifError to put into words. GifTiming works apart from the writer: its caller asks it for each
 * frame's delay and adds only the frames that get one.
 */
#include "image.h"

#include "palette.h"

#include <errno.h>
#include <gif_lib.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <map>

namespace {

std::string PngTo(FILE* file, const Picture& picture)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    // Built before setjmp, so that a jump back from libpng skips no destructor and the row is
    // still freed on return.
    std::vector<png_byte> row((size_t)picture.width * 3);
    // libpng reports an error by jumping back here, where setjmp then returns non-zero; this
    // covers the png calls below.
    if (setjmp(png_jmpbuf(png))) {
        // A write that failed is said as the system says it ("No space left on device").
        const int error = ferror(file) ? errno : 0;
        png_destroy_write_struct(&png, &info);
        return error ? strerror(error) : "PNG encoding failed";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)picture.width, (png_uint_32)picture.height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < picture.height; y++) {
        for (int32_t x = 0; x < picture.width; x++) {
            const uint32_t p = picture.pixels[(size_t)y * (size_t)picture.width + (size_t)x];
            row[(size_t)x * 3 + 0] = (png_byte)(p >> 16);
            row[(size_t)x * 3 + 1] = (png_byte)(p >> 8);
            row[(size_t)x * 3 + 2] = (png_byte)p;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return "";
}

// The frame's own colours when there are at most 256 of them, exactly; else a palette
// made for them by FFmpeg's palette filters. "" or the reason.
std::string Palettise(const Picture& picture, bool dither, std::vector<GifColorType>* colours,
                      std::vector<GifByteType>* indices)
{
    std::map<uint32_t, GifByteType> index;
    for (uint32_t p : picture.pixels) {
        // The 257th colour settles that an exact palette cannot hold them, so the rest of a
        // colourful frame is not counted.
        if (index.size() > 256)
            break;
        // The top byte is masked off: pixels that differ only there are one colour.
        index.emplace(p & 0xFFFFFF, 0);
    }
    colours->clear();
    indices->resize(picture.pixels.size());
    if (index.size() <= 256) {
        // The map is sorted by colour, so indices follow ascending RGB: black and red alone become
        // 0 and 1.
        for (auto& [rgb, i] : index) {
            i = (GifByteType)colours->size();
            colours->push_back({(GifByteType)(rgb >> 16), (GifByteType)(rgb >> 8), (GifByteType)rgb});
        }
        // Runs of one colour are common: look up only where the colour changes.
        uint32_t last = ~0u;
        // Replaced before use: last starts as ~0u, which no masked colour equals, so the first
        // pixel is looked up.
        GifByteType lastIndex = 0;
        for (size_t i = 0; i < picture.pixels.size(); i++) {
            const uint32_t rgb = picture.pixels[i] & 0xFFFFFF;
            if (rgb != last) {
                last = rgb;
                lastIndex = index[rgb];
            }
            (*indices)[i] = lastIndex;
        }
    } else {
        std::vector<uint32_t> palette;
        const std::string why = ReducePalette(picture, dither, &palette, indices);
        if (!why.empty())
            return why;
        for (uint32_t rgb : palette)
            colours->push_back({(GifByteType)(rgb >> 16), (GifByteType)(rgb >> 8), (GifByteType)rgb});
    }
    // The padding goes at the end, so the indices already given stay right: 5 colours grow to 8,
    // and a single one to 2.
    while (colours->size() < 2 || (colours->size() & (colours->size() - 1)))
        colours->push_back({0, 0, 0});  // giflib wants a power of two
    return "";
}

// The system's reason for the last failed write ("No space left on device").
int writeError;

// giflib's output callback. Partial writes go on from where they stopped and interrupted ones are
// tried again; a count short of size tells giflib that the write failed.
int WriteToFd(GifFileType* gif, const GifByteType* data, int size)
{
    const int fd = *(const int*)gif->UserData;
    for (int done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, (size_t)(size - done));
        if (n < 0 && errno != EINTR) {
            writeError = errno;
            return done;
        }
        done += n > 0 ? (int)n : 0;
    }
    return size;
}

std::string GifError(int error)
{
    if ((error == E_GIF_ERR_WRITE_FAILED || error == E_GIF_ERR_DISK_IS_FULL) && writeError)
        return strerror(writeError);
    const char* why = GifErrorString(error);
    return why ? why : "GIF encoding failed";
}

}  // namespace

Picture Scaled(const Picture& picture, int factor)
{
    if (factor == 1)
        return picture;
    Picture out;
    out.width = picture.width * factor;
    out.height = picture.height * factor;
    out.pixels.resize((size_t)out.width * (size_t)out.height);
    uint32_t* dst = out.pixels.data();
    for (int32_t y = 0; y < picture.height; y++) {
        const uint32_t* src = &picture.pixels[(size_t)y * (size_t)picture.width];
        uint32_t* first = dst;
        for (int32_t x = 0; x < picture.width; x++)
            for (int i = 0; i < factor; i++)
                *dst++ = src[x];
        // dst already stands at the row below first. With width 2 and factor 3, the loop above
        // wrote 6 pixels, and two copies leave dst at the start of the fourth row.
        for (int i = 1; i < factor; i++, dst += out.width)
            memcpy(dst, first, (size_t)out.width * 4);
    }
    return out;
}

// The frame must hold the whole scaled picture at x, y, neither of them negative: rows are copied
// without clipping.
Picture Framed(const Picture& picture, const Framing& f)
{
    const Picture big = Scaled(picture, f.scale);
    Picture out;
    out.width = f.width;
    out.height = f.height;
    out.pixels.assign((size_t)f.width * (size_t)f.height, 0);
    for (int32_t y = 0; y < big.height; y++)
        memcpy(&out.pixels[(size_t)(f.y + y) * (size_t)f.width + (size_t)f.x], &big.pixels[(size_t)y * (size_t)big.width],
               (size_t)big.width * 4);
    return out;
}

std::string WritePng(int fd, const Picture& picture)
{
    // fclose closes the descriptor under its stream, so the stream gets a duplicate and the
    // caller's stays open.
    FILE* file = fdopen(dup(fd), "wb");
    if (!file)
        return strerror(errno);
    std::string why = PngTo(file, picture);
    // Buffered bytes may reach the file only now, so a full disk can first show here; an earlier
    // reason is kept.
    if (fclose(file) != 0 && why.empty())
        why = strerror(errno);
    return why;
}

// Frees a GIF given up before End, ignoring errors. End clears gif_, so nothing is closed twice.
GifWriter::~GifWriter()
{
    if (gif_)
        EGifCloseFile(gif_, nullptr);
}

std::string GifWriter::Begin(int fd, int32_t width, int32_t height, int scale, bool dither)
{
    int error = 0;
    dither_ = dither;
    fd_ = fd;
    // giflib keeps this pointer for later writes, hence the member and not the parameter; the
    // GifWriter must not move until it is closed.
    gif_ = EGifOpen(&fd_, WriteToFd, &error);
    if (!gif_)
        return GifError(error);
    scale_ = scale;
    EGifSetGifVersion(gif_, true);  // 89a: the loop and delay extensions
    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};  // for ever
    // No global palette is given, so each image must bring its own.
    const bool ok = EGifPutScreenDesc(gif_, width * scale, height * scale, 8, 0, nullptr) == GIF_OK &&
                    EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                    EGifPutExtensionBlock(gif_, 11, netscape) == GIF_OK &&
                    EGifPutExtensionBlock(gif_, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
    return ok ? "" : GifError(gif_->Error);
}

std::string GifWriter::Add(const Picture& frame, int delayCentiseconds)
{
    std::vector<GifColorType> colours;
    const std::string why = Palettise(frame, dither_, &colours, &indices_);
    if (!why.empty())
        return why;
    // The delay goes low byte first: 300 cs is 0x012C, stored as 0x2C, 0x01.
    const GifByteType control[4] = {0, (GifByteType)(delayCentiseconds & 0xFF),
                                    (GifByteType)((delayCentiseconds >> 8) & 0xFF), 0};
    ColorMapObject* map = GifMakeMapObject((int)colours.size(), colours.data());
    const int32_t width = frame.width * scale_;
    bool ok = map && EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
              EGifPutImageDesc(gif_, 0, 0, width, frame.height * scale_, false, map) == GIF_OK;
    // giflib made its own copy of the palette for the image, so this one can go; null is accepted.
    GifFreeMapObject(map);
    row_.resize((size_t)width);
    // Indices are enlarged rather than pixels, so the palette is worked out on the small frame. At
    // scale 2 a row 5, 7 becomes 5, 5, 7, 7 and is written twice.
    for (int32_t y = 0; ok && y < frame.height; y++) {
        const uint8_t* src = &indices_[(size_t)y * (size_t)frame.width];
        for (int32_t x = 0; x < width; x++)
            row_[(size_t)x] = src[x / scale_];
        for (int i = 0; ok && i < scale_; i++)
            ok = EGifPutLine(gif_, row_.data(), width) == GIF_OK;
    }
    return ok ? "" : GifError(gif_->Error);
}

std::string GifWriter::End()
{
    int error = 0;
    // The closing bytes are written here and can still fail. The GIF is freed either way, so the
    // error comes back through a variable of its own.
    const int result = EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    return result == GIF_OK ? "" : GifError(error);
}

// Worked out from k afresh, so rounding errors do not add up: at 60 a second, frames 0 to 4 are
// due at 0, 2, 3, 5 and 7.
int64_t GifTiming::Due(int64_t k) const
{
    return std::llround(100.0 * (double)k / rate_);
}

// The first later frame that is shown for 2 cs or more and leaves 2 cs or more to
// the frames after it; frames_ when there is none.
int64_t GifTiming::NextKept(int64_t k) const
{
    // At 60 a second, frame 1 (due at 2) is followed by frame 3 (due at 5), since frame 2 at 3
    // would leave it only 1 cs.
    for (int64_t j = k + 1; j < frames_; j++)
        if (Due(j) - Due(k) >= 2 && Due(frames_) - Due(j) >= 2)
            return j;
    return frames_;
}

// Call once per frame, in ascending order from 0: each kept frame decides which comes next, and
// passing over that one would make all later answers 0.
int GifTiming::Delay(int64_t k)
{
    if (k != nextKept_)
        return 0;
    nextKept_ = NextKept(k);
    const int64_t delay = Due(nextKept_) - Due(k);
    // Only frame 0 of an animation shorter than 2 cs falls below 2, such as a single frame at 100
    // a second. The upper bound is what the GIF's 16-bit delay field holds.
    return delay < 2 ? 2 : (int)std::min<int64_t>(delay, 65535);
}
