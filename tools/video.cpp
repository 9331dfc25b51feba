#include "video.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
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
    av_audio_fifo_free(fifo_);
    swr_free(&resample_);
    av_frame_free(&soundFrame_);
    avcodec_free_context(&soundCodec_);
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
                               int quality, int32_t soundRate)
{
    rate_ = rate;
    soundRate_ = soundRate;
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
    const bool framed = framing_.width > 0;
    codec_->width = framed ? framing_.width : width * scale;
    codec_->height = framed ? framing_.height : height * scale;
    codec_->time_base = av_inv_q(fps);
    codec_->framerate = fps;
    // With an even scale at an even place every picture pixel is whole 2 x 2 blocks, so halved
    // colour resolution still gives each pixel its own colour; an odd one needs it in full.
    const bool whole = scale % 2 == 0 && (!framed || (framing_.x % 2 == 0 && framing_.y % 2 == 0));
    codec_->pix_fmt = whole ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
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
    if (soundRate > 0) {
        const std::string why = BeginSound(format, soundRate);
        if (!why.empty())
            return why;
    }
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

// AAC at the sound's rate, or Opus at 48 kHz (the only rates it has); samples are
// converted to the encoder's format and rate, and gathered into its frames.
std::string VideoWriter::BeginSound(Format format, int32_t rate)
{
    const AVCodec* codec = format == Mp4 ? avcodec_find_encoder(AV_CODEC_ID_AAC) : avcodec_find_encoder_by_name("libopus");
    const char* name = format == Mp4 ? "AAC" : "libopus";
    if (!codec || !codec->sample_fmts)
        return std::string("FFmpeg has no ") + name + " encoder here";
    soundStream_ = avformat_new_stream(format_, nullptr);
    soundCodec_ = avcodec_alloc_context3(codec);
    if (!soundStream_ || !soundCodec_)
        return "out of memory";
    soundCodec_->sample_fmt = codec->sample_fmts[0];
    soundCodec_->sample_rate = format == Mp4 ? rate : 48000;
    av_channel_layout_default(&soundCodec_->ch_layout, 2);
    soundCodec_->bit_rate = format == Mp4 ? 192000 : 160000;
    soundCodec_->time_base = AVRational{1, soundCodec_->sample_rate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        soundCodec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(soundCodec_, codec, nullptr);
    if (result < 0)
        return std::string(name) + ": " + AvError(result);
    avcodec_parameters_from_context(soundStream_->codecpar, soundCodec_);
    soundStream_->time_base = soundCodec_->time_base;

    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    result = swr_alloc_set_opts2(&resample_, &soundCodec_->ch_layout, soundCodec_->sample_fmt,
                                 soundCodec_->sample_rate, &stereo, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    if (result < 0 || (result = swr_init(resample_)) < 0)
        return "sound conversion: " + AvError(result);
    fifo_ = av_audio_fifo_alloc(soundCodec_->sample_fmt, 2, 4096);
    soundFrame_ = av_frame_alloc();
    return fifo_ && soundFrame_ ? "" : "out of memory";
}

std::string VideoWriter::AddSoundOfFrame(int64_t k, double start, const SoundReader& read)
{
    if (!soundCodec_)
        return "";
    const auto at = [&](int64_t frame) { return std::llround((start + (double)frame / rate_) * soundRate_); };
    const int64_t first = at(k), count = at(k + 1) - first;
    frameSound_.resize((size_t)count * 2);
    read((uint64_t)first, frameSound_.data(), (int32_t)count);
    return AddSound(frameSound_.data(), (int32_t)count);
}

std::string VideoWriter::AddSound(const int16_t* frames, int32_t count)
{
    if (!soundCodec_ || count <= 0)
        return "";
    const int room = swr_get_out_samples(resample_, count);
    uint8_t** converted = nullptr;
    int result = av_samples_alloc_array_and_samples(&converted, nullptr, 2, room, soundCodec_->sample_fmt, 0);
    if (result < 0)
        return AvError(result);
    const uint8_t* in[1] = {(const uint8_t*)frames};
    result = swr_convert(resample_, converted, room, in, count);
    if (result > 0 && av_audio_fifo_write(fifo_, (void**)converted, result) < result)
        result = AVERROR(ENOMEM);
    av_freep(&converted[0]);
    av_freep(&converted);
    return result < 0 ? AvError(result) : EncodeSound(false);
}

// Hands the encoder every whole frame gathered (and at the end what is left) and writes its packets.
std::string VideoWriter::EncodeSound(bool last)
{
    const int size = soundCodec_->frame_size > 0 ? soundCodec_->frame_size : 1024;
    while (av_audio_fifo_size(fifo_) >= size || (last && av_audio_fifo_size(fifo_) > 0)) {
        av_frame_unref(soundFrame_);
        soundFrame_->nb_samples = std::min(size, av_audio_fifo_size(fifo_));
        soundFrame_->format = soundCodec_->sample_fmt;
        soundFrame_->sample_rate = soundCodec_->sample_rate;
        av_channel_layout_copy(&soundFrame_->ch_layout, &soundCodec_->ch_layout);
        int result = av_frame_get_buffer(soundFrame_, 0);
        if (result >= 0 && av_audio_fifo_read(fifo_, (void**)soundFrame_->data, soundFrame_->nb_samples) < 0)
            result = AVERROR(EIO);
        if (result < 0)
            return AvError(result);
        soundFrame_->pts = soundNext_;
        soundNext_ += soundFrame_->nb_samples;
        const std::string why = Encode(soundCodec_, soundStream_, soundFrame_);
        if (!why.empty())
            return why;
    }
    return last ? Encode(soundCodec_, soundStream_, nullptr) : "";
}

std::string VideoWriter::Add(const Picture& frame)
{
    const Picture big = framing_.width > 0 ? Framed(frame, framing_) : Scaled(frame, scale_);
    const int result = av_frame_make_writable(frame_);
    if (result < 0)
        return AvError(result);
    const uint8_t* source[1] = {(const uint8_t*)big.pixels.data()};
    const int stride[1] = {big.width * 4};
    sws_scale(convert_, source, stride, 0, big.height, frame_->data, frame_->linesize);
    frame_->pts = next_++;
    return Encode(codec_, stream_, frame_);
}

// Sends a frame (null: the end) and writes every packet the encoder has ready.
std::string VideoWriter::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    int result = avcodec_send_frame(codec, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(codec, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return "";
        if (result < 0)
            break;
        if (codec == codec_)
            packet_->duration = 1;  // each frame lasts one tick of 1 / rate
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        result = av_interleaved_write_frame(format_, packet_);
    }
    return AvError(result);
}

std::string VideoWriter::End()
{
    std::string why = Encode(codec_, stream_, nullptr);
    if (why.empty() && soundCodec_) {
        // What the conversion holds back for its filter, then the encoder's last frames.
        uint8_t** rest = nullptr;
        const int room = swr_get_out_samples(resample_, 0);
        int result = room > 0 ? av_samples_alloc_array_and_samples(&rest, nullptr, 2, room, soundCodec_->sample_fmt, 0) : 0;
        if (result >= 0 && room > 0 && (result = swr_convert(resample_, rest, room, nullptr, 0)) > 0)
            av_audio_fifo_write(fifo_, (void**)rest, result);
        if (rest) {
            av_freep(&rest[0]);
            av_freep(&rest);
        }
        why = result < 0 ? AvError(result) : EncodeSound(true);
    }
    if (why.empty()) {
        const int result = av_write_trailer(format_);
        avio_flush(io_);
        if (result < 0 || io_->error < 0)
            why = AvError(result < 0 ? result : io_->error);
    }
    return why;
}
