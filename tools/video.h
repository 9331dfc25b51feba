// Video through FFmpeg's libraries: H.264 in MP4 or VP9 in WebM, frame by frame into
// a file descriptor, in memory that does not grow with the number of frames.
#ifndef TOOLS_VIDEO_H
#define TOOLS_VIDEO_H

#include <stdint.h>

#include <string>

#include "image.h"

class VideoWriter {
public:
    enum Format { Mp4, WebM };
    ~VideoWriter();
    // Frames of width x height, shown scale times larger, rate frames a second, at the
    // encoder's constant rate factor quality (lower is better and larger; -1: the default,
    // 14 for H.264, 20 for VP9).
    std::string Begin(int fd, Format format, int32_t width, int32_t height, int scale, double rate, int quality = -1);
    std::string Add(const Picture& frame);
    std::string End();

private:
    std::string Encode(struct AVFrame* frame);
    struct AVFormatContext* format_ = nullptr;
    struct AVCodecContext* codec_ = nullptr;
    struct AVStream* stream_ = nullptr;
    struct AVFrame* frame_ = nullptr;
    struct AVPacket* packet_ = nullptr;
    struct SwsContext* convert_ = nullptr;
    unsigned char* ioBuffer_ = nullptr;
    struct AVIOContext* io_ = nullptr;
    int fd_ = -1;
    int scale_ = 1;
    int64_t next_ = 0;
};

#endif
