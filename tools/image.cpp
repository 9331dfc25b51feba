#include "image.h"

#include <errno.h>
#include <gif_lib.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>

namespace {

std::string Failure(const std::string& path, const std::string& why)
{
    return "cannot write " + path + ": " + why;
}

// A temporary file in the target's directory, so that the final rename is atomic.
std::string TempPath(const std::string& path, int* fd)
{
    std::string temp = path + ".partial-XXXXXX";
    *fd = mkstemp(&temp[0]);
    if (*fd >= 0) {
        // mkstemp makes the file private; the finished picture gets the usual permissions.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(*fd, 0666 & ~mask);
    }
    return temp;
}

std::string Commit(const std::string& temp, const std::string& path)
{
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = strerror(errno);
        unlink(temp.c_str());
        return Failure(path, why);
    }
    return "";
}

std::string PngTo(FILE* file, const Picture& picture)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    std::vector<png_byte> row((size_t)picture.width * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "PNG encoding failed";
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

// The frame's own colours when there are at most 256 of them, else a 3-3-2 cube.
void Palettise(const Picture& picture, std::vector<GifColorType>* colours, std::vector<GifByteType>* indices)
{
    std::map<uint32_t, GifByteType> index;
    for (uint32_t p : picture.pixels) {
        if (index.size() > 256)
            break;
        index.emplace(p & 0xFFFFFF, 0);
    }
    colours->clear();
    indices->resize(picture.pixels.size());
    if (index.size() <= 256) {
        for (auto& [rgb, i] : index) {
            i = (GifByteType)colours->size();
            colours->push_back({(GifByteType)(rgb >> 16), (GifByteType)(rgb >> 8), (GifByteType)rgb});
        }
        for (size_t i = 0; i < picture.pixels.size(); i++)
            (*indices)[i] = index[picture.pixels[i] & 0xFFFFFF];
    } else {
        for (int i = 0; i < 256; i++)
            colours->push_back({(GifByteType)((i >> 5) * 255 / 7), (GifByteType)(((i >> 2) & 7) * 255 / 7),
                                (GifByteType)((i & 3) * 255 / 3)});
        for (size_t i = 0; i < picture.pixels.size(); i++) {
            const uint32_t p = picture.pixels[i];
            (*indices)[i] = (GifByteType)((((p >> 21) & 7) << 5) | (((p >> 13) & 7) << 2) | ((p >> 6) & 3));
        }
    }
    while (colours->size() < 2 || (colours->size() & (colours->size() - 1)))
        colours->push_back({0, 0, 0});  // giflib wants a power of two
}

std::string GifTo(int fd, const std::vector<Picture>& frames, double rateHz)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &error);
    if (!gif)
        return GifErrorString(error);
    EGifSetGifVersion(gif, true);  // 89a: the loop and delay extensions
    const Picture& first = frames.front();
    bool ok = EGifPutScreenDesc(gif, first.width, first.height, 8, 0, nullptr) == GIF_OK;
    // Loop for ever.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, netscape) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
    const long delay = std::lround(100.0 / rateHz);  // hundredths of a second
    const GifByteType control[4] = {0, (GifByteType)(delay & 0xFF), (GifByteType)((delay >> 8) & 0xFF), 0};
    std::vector<GifColorType> colours;
    std::vector<GifByteType> indices;
    for (const Picture& frame : frames) {
        if (!ok)
            break;
        Palettise(frame, &colours, &indices);
        ColorMapObject* map = GifMakeMapObject((int)colours.size(), colours.data());
        ok = map && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, map) == GIF_OK;
        for (int32_t y = 0; ok && y < frame.height; y++)
            ok = EGifPutLine(gif, &indices[(size_t)y * (size_t)frame.width], frame.width) == GIF_OK;
        GifFreeMapObject(map);
    }
    if (!ok)
        error = gif->Error;
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok) {
        const char* why = GifErrorString(error);
        return why ? why : "GIF encoding failed";
    }
    return "";
}

}  // namespace

std::string CheckWritable(const std::string& path)
{
    int fd;
    const std::string temp = TempPath(path, &fd);
    if (fd < 0)
        return Failure(path, strerror(errno));
    close(fd);
    unlink(temp.c_str());
    return "";
}

// The file appears only once encode, which takes the descriptor and closes it, has succeeded.
static std::string WriteWhole(const std::string& path, const std::function<std::string(int fd)>& encode)
{
    int fd;
    const std::string temp = TempPath(path, &fd);
    if (fd < 0)
        return Failure(path, strerror(errno));
    const std::string why = encode(fd);
    if (!why.empty()) {
        unlink(temp.c_str());
        return Failure(path, why);
    }
    return Commit(temp, path);
}

std::string WritePng(const std::string& path, const Picture& picture)
{
    return WriteWhole(path, [&](int fd) {
        FILE* file = fdopen(fd, "wb");
        if (!file) {
            const std::string why = strerror(errno);
            close(fd);
            return why;
        }
        std::string why = PngTo(file, picture);
        if (fclose(file) != 0 && why.empty())
            why = strerror(errno);
        return why;
    });
}

std::string WriteGif(const std::string& path, const std::vector<Picture>& frames, double rateHz)
{
    return WriteWhole(path, [&](int fd) { return GifTo(fd, frames, rateHz); });
}
