#include "video.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

std::string AvError(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

int WritePacket(void* opaque, uint8_t* data, int size)
{
    const int fd = *(const int*)opaque;
    for (int done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, (size_t)(size - done));
        if (n < 0 && errno != EINTR)
            return AVERROR(errno);
        if (n > 0)
            done += (int)n;
    }
    return size;
}

// The muxers go back to fill in sizes and durations once the frames are written.
int64_t Seek(void* opaque, int64_t offset, int whence)
{
    const int fd = *(const int*)opaque;
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? (int64_t)st.st_size : AVERROR(errno);
    }
    const off_t at = lseek(fd, (off_t)offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : (int64_t)at;
}

// Settings that keep one-pixel detail and flat colours close to the frame.
AVDictionary* EncoderOptions(VideoWriter::Format format, int quality)
{
    AVDictionary* options = nullptr;
    if (format == VideoWriter::Mp4) {
        av_dict_set(&options, "preset", "fast", 0);
        av_dict_set(&options, "crf", std::to_string(quality < 0 ? 14 : quality).c_str(), 0);
    } else {
        av_dict_set(&options, "crf", std::to_string(quality < 0 ? 20 : quality).c_str(), 0);
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "4", 0);
        av_dict_set(&options, "row-mt", "1", 0);
    }
    return options;
}

}  // namespace

VideoWriter::~VideoWriter()
{
    sws_freeContext(convert_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    avformat_free_context(format_);
    if (io_)
        av_freep(&io_->buffer);
    avio_context_free(&io_);
}

std::string VideoWriter::Begin(int fd, Format format, int32_t width, int32_t height, int scale, double rate,
                               int quality)
{
    av_log_set_level(AV_LOG_ERROR);  // the encoders' chatter is not the user's business
    fd_ = fd;
    scale_ = scale;
    const char* encoder = format == Mp4 ? "libx264" : "libvpx-vp9";
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        return std::string("FFmpeg has no ") + encoder + " encoder here";
    int result = avformat_alloc_output_context2(&format_, nullptr, format == Mp4 ? "mp4" : "webm", nullptr);
    if (result < 0)
        return AvError(result);
    const int kBuffer = 1 << 16;
    unsigned char* buffer = (unsigned char*)av_malloc(kBuffer);
    io_ = buffer ? avio_alloc_context(buffer, kBuffer, 1, &fd_, nullptr, WritePacket, Seek) : nullptr;
    if (!io_) {
        av_free(buffer);
        return "out of memory";
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    stream_ = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(codec);
    if (!stream_ || !codec_)
        return "out of memory";
    const AVRational fps = av_d2q(rate, 100000);
    codec_->width = width * scale;
    codec_->height = height * scale;
    codec_->time_base = av_inv_q(fps);
    codec_->framerate = fps;
    // With an even scale every picture pixel is whole 2 x 2 blocks, so halved colour
    // resolution still gives each pixel its own colour; an odd one needs it in full.
    codec_->pix_fmt = scale % 2 == 0 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_BT709;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_BT709;
    codec_->thread_count = 2;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = EncoderOptions(format, quality);
    result = avcodec_open2(codec_, codec, &options);
    av_dict_free(&options);
    if (result < 0)
        return std::string(encoder) + ": " + AvError(result);
    avcodec_parameters_from_context(stream_->codecpar, codec_);
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = fps;
    if ((result = avformat_write_header(format_, nullptr)) < 0)
        return AvError(result);

    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_)
        return "out of memory";
    frame_->format = codec_->pix_fmt;
    frame_->width = codec_->width;
    frame_->height = codec_->height;
    if ((result = av_frame_get_buffer(frame_, 0)) < 0)
        return AvError(result);
    // 0x??RRGGBB words are B, G, R, X in memory.
    convert_ = sws_getContext(codec_->width, codec_->height, AV_PIX_FMT_BGR0, codec_->width, codec_->height,
                              codec_->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    if (!convert_)
        return "no colour conversion to the video's format";
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(convert_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return "";
}

std::string VideoWriter::Add(const Picture& frame)
{
    const Picture big = Scaled(frame, scale_);
    const int result = av_frame_make_writable(frame_);
    if (result < 0)
        return AvError(result);
    const uint8_t* source[1] = {(const uint8_t*)big.pixels.data()};
    const int stride[1] = {big.width * 4};
    sws_scale(convert_, source, stride, 0, big.height, frame_->data, frame_->linesize);
    frame_->pts = next_++;
    return Encode(frame_);
}

// Sends a frame (null: the end) and writes every packet the encoder has ready.
std::string VideoWriter::Encode(AVFrame* frame)
{
    int result = avcodec_send_frame(codec_, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(codec_, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return "";
        if (result < 0)
            break;
        packet_->duration = 1;  // each frame lasts one tick of 1 / rate
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        result = av_interleaved_write_frame(format_, packet_);
    }
    return AvError(result);
}

std::string VideoWriter::End()
{
    std::string why = Encode(nullptr);
    if (why.empty()) {
        const int result = av_write_trailer(format_);
        avio_flush(io_);
        if (result < 0 || io_->error < 0)
            why = AvError(result < 0 ? result : io_->error);
    }
    return why;
}
