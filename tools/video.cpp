/*
 * Encodes pictures and stereo 16-bit sound into MP4 or WebM on a descriptor supplied by the
 * caller, or joins encoded segments without encoding their pictures again. Begin opens a video
 * encoder that Add feeds; BeginJoin instead copies the stream parameters of a first segment, and
 * AddSegment moves packets across with shifted times. In both cases sound passes from AddSound
 * through a resampler and a sample queue to EncodeSound, and Encode writes the packets. One of the
 * two openings comes first and End last, since End drains the encoders and writes the trailer. The
 * methods that return a string give "" for success and a message otherwise.
 */
#include "video.h"

#include <errno.h>
#include <string.h>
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
    // Zeroed first, so the text is a valid string whatever av_strerror manages to write.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// FFmpeg's output callback: it must take the whole buffer or fail, so short writes are continued.
// If write takes 40000 of 65536 bytes, the next call starts at data + 40000 and asks for 25536.
int WritePacket(void* opaque, uint8_t* data, int size)
{
    const int fd = *(const int*)opaque;
    for (int done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, (size_t)(size - done));
        if (n < 0 && errno != EINTR)
            return AVERROR(errno);
        // An interrupted write gives -1, which must not be added to done; the loop simply tries
        // the same bytes again.
        if (n > 0)
            done += (int)n;
    }
    return size;
}

// The muxers go back to fill in sizes and durations once the frames are written.
int64_t Seek(void* opaque, int64_t offset, int whence)
{
    const int fd = *(const int*)opaque;
    // With this flag FFmpeg asks for the file's size and expects the position to stay where it is,
    // so lseek is not used for it.
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? (int64_t)st.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own bit and means nothing to lseek, so it is removed from whence
    // before the call.
    const off_t at = lseek(fd, (off_t)offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : (int64_t)at;
}

// Settings that keep one-pixel detail and flat colours close to the frame.
AVDictionary* EncoderOptions(VideoWriter::Format format, int quality)
{
    // av_dict_set allocates the dictionary on first use; the caller owns the result and frees it
    // with av_dict_free. A negative quality picks the default CRF of the format.
    AVDictionary* options = nullptr;
    if (format == VideoWriter::Mp4) {
        // Measured on 1080p frames of whole-factor pixels: twice as fast as "fast" for 1 dB
        // less (about 70 dB PSNR at CRF 14); "animation" suits flat colours and hard edges.
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "tune", "animation", 0);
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

// Works on a writer that stopped at any stage of opening, because these free functions accept null
// members. The descriptor is left open for its owner.
VideoWriter::~VideoWriter()
{
    av_audio_fifo_free(fifo_);
    swr_free(&resample_);
    av_frame_free(&soundFrame_);
    avcodec_free_context(&soundCodec_);
    sws_freeContext(convert_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_frame_free(&small_);
    avcodec_free_context(&codec_);
    avformat_free_context(format_);
    // With custom I/O, avformat_free_context leaves the I/O context alone, so it is released here.
    // The buffer is taken from io_ and not from the pointer first allocated, since FFmpeg may have
    // replaced it meanwhile.
    if (io_)
        av_freep(&io_->buffer);
    avio_context_free(&io_);
}

// The file's container on fd, its packets written as they come.
std::string VideoWriter::OpenOutput(int fd, Format format)
{
    av_log_set_level(AV_LOG_ERROR);  // the encoders' chatter is not the user's business
    // Stored in the object because the callbacks get the address of fd_; the writer must therefore
    // stay at the same address while io_ exists.
    fd_ = fd;
    formatKind_ = format;
    int result = avformat_alloc_output_context2(&format_, nullptr, format == Mp4 ? "mp4" : "webm", nullptr);
    if (result < 0)
        return AvError(result);
    const int kBuffer = 1 << 16;
    unsigned char* buffer = (unsigned char*)av_malloc(kBuffer);
    // The 1 makes the context writable. From here the buffer belongs to io_; if no context could
    // be made, it is still ours and is freed below.
    io_ = buffer ? avio_alloc_context(buffer, kBuffer, 1, &fd_, nullptr, WritePacket, Seek) : nullptr;
    if (!io_) {
        av_free(buffer);
        return "out of memory";
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Created before any sound stream, so the video is stream 0 of the file.
    stream_ = avformat_new_stream(format_, nullptr);
    packet_ = av_packet_alloc();
    return stream_ && packet_ ? "" : "out of memory";
}

// The sound's stream (when there is sound), then the container's header.
std::string VideoWriter::StartWriting(int32_t soundRate)
{
    // Kept for AddSoundOfFrame, which turns frame times into sample positions with it. Zero or
    // less means no sound: soundCodec_ stays null and the sound methods then return at once.
    soundRate_ = soundRate;
    if (soundRate > 0) {
        const std::string why = BeginSound(formatKind_, soundRate);
        if (!why.empty())
            return why;
    }
    // The header describes every stream, so the parameters of video and sound must be filled in by
    // now. The muxer may also change the streams' time bases here, which is why packets are
    // rescaled when they are written.
    const int result = avformat_write_header(format_, nullptr);
    return result < 0 ? AvError(result) : "";
}

std::string VideoWriter::Begin(int fd, Format format, int32_t width, int32_t height, int scale, double rate,
                               int quality, int32_t soundRate)
{
    rate_ = rate;
    const char* encoder = format == Mp4 ? "libx264" : "libvpx-vp9";
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        return std::string("FFmpeg has no ") + encoder + " encoder here";
    std::string why = OpenOutput(fd, format);
    if (!why.empty())
        return why;
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_)
        return "out of memory";
    // The rate as a fraction: 29.97 becomes 2997/100, and the time base its inverse, 100/2997 s.
    // One tick is then one frame, and a frame's number serves as its time.
    const AVRational fps = av_d2q(rate, 100000);
    // A framing set beforehand is kept; otherwise a 320 x 180 picture at scale 3 makes a 960 x 540
    // frame with the picture at 0, 0.
    if (framing_.width == 0)  // the scaled picture is the whole frame
        framing_ = {scale, width * scale, height * scale, 0, 0};
    codec_->width = framing_.width;
    codec_->height = framing_.height;
    codec_->time_base = av_inv_q(fps);
    codec_->framerate = fps;
    // With an even scale at an even place every picture pixel is whole 2 x 2 blocks, so halved
    // colour resolution still gives each pixel its own colour; an odd one needs it in full.
    const bool whole = scale % 2 == 0 && framing_.x % 2 == 0 && framing_.y % 2 == 0;
    // Scale 4 at x = 10 allows 4:2:0: in the colour planes a pixel is 2 samples wide and starts at
    // 5. Scale 3 would need 1.5 samples, so it gets 4:4:4.
    codec_->pix_fmt = whole ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
    // These four only label the stream. They must agree with the conversion set up at the end of
    // Begin (BT.709, limited range), or players would show shifted colours.
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_BT709;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_BT709;
    codec_->thread_count = threads_;
    // Such containers keep the codec's parameter sets once in their header, so the encoder has to
    // put them in extradata; it must know this before it is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = EncoderOptions(format, quality);
    int result = avcodec_open2(codec_, codec, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed
    // whether opening succeeded or not.
    av_dict_free(&options);
    if (result < 0)
        return std::string(encoder) + ": " + AvError(result);
    // Copied after opening, because the encoder fills in its extradata only then, and before
    // StartWriting, which puts it in the header.
    avcodec_parameters_from_context(stream_->codecpar, codec_);
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = fps;
    if (!(why = StartWriting(soundRate)).empty())
        return why;

    frame_ = av_frame_alloc();
    small_ = av_frame_alloc();
    if (!frame_ || !small_)
        return "out of memory";
    frame_->format = codec_->pix_fmt;
    frame_->width = codec_->width;
    frame_->height = codec_->height;
    // small_ holds the picture at its own size with full colour resolution, even when the frame is
    // 4:2:0, so ScaleUp reads three planes of equal size.
    small_->format = AV_PIX_FMT_YUV444P;
    small_->width = width;
    small_->height = height;
    if ((result = av_frame_get_buffer(frame_, 0)) < 0 || (result = av_frame_get_buffer(small_, 0)) < 0)
        return AvError(result);
    // The colours are converted at the program's own size, each pixel once; the frame's
    // planes are then filled by repeating them (ScaleUp). 0x??RRGGBB words are B, G, R, X in memory.
    convert_ = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV444P, SWS_POINT,
                              nullptr, nullptr, nullptr);
    if (!convert_)
        return "no colour conversion to the video's format";
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Full-range RGB in, limited-range BT.709 out. Without this call swscale would use its default
    // coefficients, which are not those the stream is labelled with. The last three values leave
    // brightness, contrast and saturation unchanged (1 << 16 is 1.0 in fixed point).
    sws_setColorspaceDetails(convert_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return "";
}

// ---------------------------------------------------------------- joining segments

namespace {

int ReadPacket(void* opaque, uint8_t* data, int size)
{
    const int fd = *(const int*)opaque;
    ssize_t n;
    do
        n = read(fd, data, (size_t)size);
    while (n < 0 && errno == EINTR);
    // read reports the end of the file as 0, but FFmpeg expects AVERROR_EOF from this callback.
    return n < 0 ? AVERROR(errno) : n == 0 ? AVERROR_EOF : (int)n;
}

// One segment, read from the start of its file.
class Segment {
public:
    // The input is closed before its I/O context, which it may still use; closing does not free a
    // context supplied from outside.
    ~Segment()
    {
        avformat_close_input(&format_);
        if (io_)
            av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    std::string Open(int fd)
    {
        fd_ = fd;
        // The descriptor may stand anywhere, for instance at the end after being written, or
        // further on after BeginJoin has looked at it.
        if (lseek(fd, 0, SEEK_SET) < 0)
            return strerror(errno);
        const int kBuffer = 1 << 16;
        unsigned char* buffer = (unsigned char*)av_malloc(kBuffer);
        // The 0 makes the context read-only. As in the writer, fd_ is passed by address, so a
        // Segment must not move once it is open.
        io_ = buffer ? avio_alloc_context(buffer, kBuffer, 0, &fd_, ReadPacket, nullptr, Seek) : nullptr;
        format_ = io_ ? avformat_alloc_context() : nullptr;
        if (!format_) {
            av_free(buffer);
            return "out of memory";
        }
        format_->pb = io_;
        int result = avformat_open_input(&format_, nullptr, nullptr, nullptr);
        if (result >= 0)
            result = avformat_find_stream_info(format_, nullptr);
        if (result < 0)
            return "a segment cannot be read back: " + AvError(result);
        // Stream and AddSegment rely on this: stream 0 is the only one, so no packet needs sorting
        // by stream.
        return format_->nb_streams == 1 ? "" : "a segment is not one video stream";
    }
    AVStream* Stream() const { return format_->streams[0]; }
    int Next(AVPacket* packet) { return av_read_frame(format_, packet); }

private:
    int fd_ = -1;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

}  // namespace

// Opens no video encoder: codec_ stays null, and End uses that to skip draining it. The first
// segment is read here for its parameters alone; its frames are added by passing it to AddSegment
// like the others.
std::string VideoWriter::BeginJoin(int fd, Format format, int firstSegment, double rate, int32_t soundRate)
{
    rate_ = rate;
    std::string why = OpenOutput(fd, format);
    Segment first;
    if (why.empty())
        why = first.Open(firstSegment);
    if (!why.empty())
        return why;
    const int result = avcodec_parameters_copy(stream_->codecpar, first.Stream()->codecpar);
    if (result < 0)
        return AvError(result);
    // The tag belongs to the container the segment came from; zero lets the output's muxer choose
    // its own.
    stream_->codecpar->codec_tag = 0;
    stream_->time_base = av_inv_q(av_d2q(rate, 100000));
    stream_->avg_frame_rate = av_d2q(rate, 100000);
    return StartWriting(soundRate);
}

std::string VideoWriter::AddSegment(int fd, int64_t* frames, const std::function<std::string(int64_t)>& eachFrame)
{
    Segment segment;
    std::string why = segment.Open(fd);
    if (!why.empty())
        return why;
    const AVCodecParameters* mine = stream_->codecpar;
    const AVCodecParameters* its = segment.Stream()->codecpar;
    // The joined file has one header for all segments, and the extradata in it is what the decoder
    // is set up with. A segment with other extradata could not be decoded from that header.
    if (its->width != mine->width || its->height != mine->height || its->extradata_size != mine->extradata_size ||
        (its->extradata_size > 0 && memcmp(its->extradata, mine->extradata, (size_t)its->extradata_size) != 0))
        return "a segment was encoded with other settings than the first";
    // Its frames follow the ones before it: its times, counted in frames, move on by what
    // was joined so far.
    const AVRational frame = av_inv_q(av_d2q(rate_, 100000));
    // Fixed before the loop, since next_ advances inside it. After a first segment of 100 frames
    // the offset is 100, so the second one's times 0, 1, 2 become 100, 101, 102.
    const int64_t offset = next_;
    // (A packet of its own: the sound's encoder writes through packet_.)
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return "out of memory";
    int result;
    while ((result = segment.Next(packet)) >= 0) {
        av_packet_rescale_ts(packet, segment.Stream()->time_base, frame);
        // Checked before the offset is added: AV_NOPTS_VALUE is a marker, and adding to it would
        // turn it into an ordinary-looking time.
        if (packet->pts == AV_NOPTS_VALUE || packet->dts == AV_NOPTS_VALUE) {
            why = "a segment's frame has no time";
            break;
        }
        packet->pts += offset;
        packet->dts += offset;
        packet->duration = 1;
        // Packets come in decoding order, so with B-frames their display times jump back and forth
        // (0, 4, 2, 1, 3). The maximum keeps next_ one past the latest frame seen.
        next_ = std::max(next_, packet->pts + 1);
        av_packet_rescale_ts(packet, frame, stream_->time_base);
        packet->stream_index = stream_->index;
        (*frames)++;
        // Called with the packet's number counted from 0, before the packet is written; a message
        // from it stops the join. *frames is never reset here, so a caller that keeps one counter
        // gets numbers running on across segments.
        why = eachFrame(*frames - 1);
        if (why.empty() && (result = av_interleaved_write_frame(format_, packet)) < 0)
            why = AvError(result);
        if (!why.empty())
            break;
    }
    // av_interleaved_write_frame takes over the packet's data and leaves it blank for the next
    // read; after an early break this releases what it still holds.
    av_packet_free(&packet);
    if (!why.empty())
        return why;
    // The loop ends with a negative result even when all went well: the end of the file is the
    // normal way out.
    return result == AVERROR_EOF ? "" : AvError(result);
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
    // The first format the encoder lists is used; the resampler and the queue are set up with the
    // same one, so samples need no further conversion.
    soundCodec_->sample_fmt = codec->sample_fmts[0];
    soundCodec_->sample_rate = format == Mp4 ? rate : 48000;
    av_channel_layout_default(&soundCodec_->ch_layout, 2);
    soundCodec_->bit_rate = format == Mp4 ? 192000 : 160000;
    // One tick is one sample, so EncodeSound can use a running sample count as the time.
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
    // Output comes first in the arguments, then input: 16-bit interleaved stereo at the caller's
    // rate.
    result = swr_alloc_set_opts2(&resample_, &soundCodec_->ch_layout, soundCodec_->sample_fmt,
                                 soundCodec_->sample_rate, &stereo, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    if (result < 0 || (result = swr_init(resample_)) < 0)
        return "sound conversion: " + AvError(result);
    // 4096 is a starting size; av_audio_fifo_write enlarges the queue when it is full.
    fifo_ = av_audio_fifo_alloc(soundCodec_->sample_fmt, 2, 4096);
    soundFrame_ = av_frame_alloc();
    return fifo_ && soundFrame_ ? "" : "out of memory";
}

std::string VideoWriter::AddSoundOfFrame(int64_t k, double start, const SoundReader& read)
{
    if (!soundCodec_)
        return "";
    const auto at = [&](int64_t frame) { return std::llround((start + (double)frame / rate_) * soundRate_); };
    // The count is the difference of two rounded positions, so rounding errors do not add up. At
    // 44100 Hz and 29.97 frames a second a frame lasts 1471.47 samples: from start 0, frame 0 gets
    // 1471 and frame 1 gets 2943 - 1471 = 1472.
    const int64_t first = at(k), count = at(k + 1) - first;
    frameSound_.resize((size_t)count * 2);
    read((uint64_t)first, frameSound_.data(), (int32_t)count);
    return AddSound(frameSound_.data(), (int32_t)count);
}

std::string VideoWriter::AddSound(const int16_t* frames, int32_t count)
{
    if (!soundCodec_ || count <= 0)
        return "";
    // An upper bound that includes samples the resampler still holds from earlier calls, so the
    // output of swr_convert fits. The real number may be smaller, even 0.
    const int room = swr_get_out_samples(resample_, count);
    uint8_t** converted = nullptr;
    int result = av_samples_alloc_array_and_samples(&converted, nullptr, 2, room, soundCodec_->sample_fmt, 0);
    if (result < 0)
        return AvError(result);
    const uint8_t* in[1] = {(const uint8_t*)frames};
    result = swr_convert(resample_, converted, room, in, count);
    if (result > 0 && av_audio_fifo_write(fifo_, (void**)converted, result) < result)
        result = AVERROR(ENOMEM);
    // The samples of both channels lie in one block that starts at converted[0]; the array of
    // pointers is a second allocation.
    av_freep(&converted[0]);
    av_freep(&converted);
    return result < 0 ? AvError(result) : EncodeSound(false);
}

// Hands the encoder every whole frame gathered (and at the end what is left) and writes its packets.
std::string VideoWriter::EncodeSound(bool last)
{
    // A frame size of 0 means the encoder takes any number of samples. With AAC's 1024 and 735
    // samples added per picture, the first call encodes nothing; the second finds 1470, encodes
    // 1024 and leaves 446.
    const int size = soundCodec_->frame_size > 0 ? soundCodec_->frame_size : 1024;
    while (av_audio_fifo_size(fifo_) >= size || (last && av_audio_fifo_size(fifo_) > 0)) {
        // The encoder may still refer to the previous buffer, so the frame lets go of it and gets
        // a new one. Unreferencing also resets the fields, which is why they are set again on
        // every turn.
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
    // The null frame tells the encoder that no more sound follows, so it gives out the packets it
    // has held back.
    return last ? Encode(soundCodec_, soundStream_, nullptr) : "";
}

// One plane of the frame from the same plane at the program's size: each pixel repeated
// `scale` times across and down, its top left at x, y, the rest `black`.
static void ScaleUp(const uint8_t* in, int inPitch, int32_t inWidth, int32_t inHeight, uint8_t* out, int outPitch,
                    int32_t outWidth, int32_t outHeight, int scale, int32_t x, int32_t y, uint8_t black)
{
    // The picture must fit: x + inWidth * scale may not exceed outWidth, or right would be
    // negative and become a huge size in memset.
    const int32_t shownWidth = inWidth * scale, right = outWidth - x - shownWidth;
    for (int32_t row = 0; row < outHeight; row++) {
        uint8_t* line = out + (ptrdiff_t)row * outPitch;
        const int32_t shown = row - y;
        if (shown < 0 || shown >= inHeight * scale) {
            memset(line, black, (size_t)outWidth);
            continue;
        }
        memset(line, black, (size_t)x);
        memset(line + x + shownWidth, black, (size_t)right);
        if (shown % scale) {  // the row above, again
            // The row above is always a picture row here, as shown is at least 1. With scale 3 and
            // y = 2, output row 6 has shown = 4 and copies row 5, which was built from source row
            // 1.
            memcpy(line + x, line + x - outPitch, (size_t)shownWidth);
            continue;
        }
        const uint8_t* source = in + (ptrdiff_t)(shown / scale) * inPitch;
        uint8_t* to = line + x;
        for (int32_t i = 0; i < inWidth; i++, to += scale)
            memset(to, source[i], (size_t)scale);
    }
}

// The picture must have the size given to Begin, since convert_ and small_ were made for it.
std::string VideoWriter::Add(const Picture& frame)
{
    // The encoder may keep references to earlier frames; this gives frame_ a buffer of its own
    // when the old one is shared, so that drawing does not alter a frame still waiting to be
    // encoded.
    int result = av_frame_make_writable(frame_);
    if (result < 0)
        return AvError(result);
    const uint8_t* source[1] = {(const uint8_t*)frame.pixels.data()};
    const int stride[1] = {frame.width * 4};
    sws_scale(convert_, source, stride, 0, frame.height, small_->data, small_->linesize);
    // In 4:2:0 each colour sample covers 2 x 2 pixels: the picture's pixels are half as
    // large there, at half the place (Begin chose it only where that stays whole).
    const bool half = codec_->pix_fmt == AV_PIX_FMT_YUV420P;
    for (int plane = 0; plane < 3; plane++) {
        const int shift = plane > 0 && half ? 1 : 0;
        // In 4:2:0 the colour planes get half the frame size, scale and position, while the source
        // planes stay full size. The fill values 16 and 128 are black in limited range: lowest
        // brightness, neutral colour.
        ScaleUp(small_->data[plane], small_->linesize[plane], frame.width, frame.height, frame_->data[plane],
                frame_->linesize[plane], framing_.width >> shift, framing_.height >> shift, framing_.scale >> shift,
                framing_.x >> shift, framing_.y >> shift, plane == 0 ? 16 : 128);
    }
    frame_->pts = next_++;
    return Encode(codec_, stream_, frame_);
}

// Sends a frame (null: the end) and writes every packet the encoder has ready.
std::string VideoWriter::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    // The encoder is drained after every frame sent, so it has room for the next one. For the same
    // reason EAGAIN below is no error: it just wants more input.
    int result = avcodec_send_frame(codec, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(codec, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return "";
        if (result < 0)
            break;
        if (codec == codec_)
            packet_->duration = 1;  // each frame lasts one tick of 1 / rate
        // From the encoder's ticks to the stream's, which the muxer may have chosen: at 60 frames
        // a second, frame 3 in a stream counting milliseconds gets time 50.
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        result = av_interleaved_write_frame(format_, packet_);
    }
    return AvError(result);
}

// To be called once, after the last picture and sound: the null frame ends an encoder for good.
// The order matters: encoders first, then the trailer, which describes what was written.
std::string VideoWriter::End()
{
    std::string why = codec_ ? Encode(codec_, stream_, nullptr) : "";
    if (why.empty() && soundCodec_) {
        // What the conversion holds back for its filter, then the encoder's last frames.
        uint8_t** rest = nullptr;
        // With no new input this tells how much the resampler can still give; at 0 nothing is
        // allocated and rest stays null.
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
        // Pushes the last buffered bytes to the descriptor. Errors from buffered writes are kept
        // in io_->error, so a full disk may show up only here, even when the trailer call itself
        // succeeded.
        avio_flush(io_);
        if (result < 0 || io_->error < 0)
            why = AvError(result < 0 ? result : io_->error);
    }
    return why;
}
