// Video through FFmpeg's libraries: H.264 in MP4 or VP9 in WebM, frame by frame into
// a file descriptor, in memory that does not grow with the number of frames; with sound,
// AAC in MP4 or Opus in WebM, from 16-bit stereo samples given span by span.
#ifndef TOOLS_VIDEO_H
#define TOOLS_VIDEO_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "image.h"

class VideoWriter {
public:
    enum Format { Mp4, WebM };
    ~VideoWriter();
    // Frames of width x height, shown scale times larger, rate frames a second, at the
    // encoder's constant rate factor quality (lower is better and larger; -1: the default,
    // 14 for H.264, 20 for VP9).
    // soundRate: the sound's stereo frames a second, 0 for a silent video.
    std::string Begin(int fd, Format format, int32_t width, int32_t height, int scale, double rate, int quality = -1,
                      int32_t soundRate = 0);
    // Before Begin: each frame framed so (its scale the one Begin is given) rather than scaled.
    void FitInto(const Framing& framing) { framing_ = framing; }
    // Before Begin: the encoder's threads (0: as many as suit the machine).
    void UseThreads(int threads) { threads_ = threads; }
    std::string Add(const Picture& frame);
    std::string AddSound(const int16_t* frames, int32_t count);  // the sound that follows what was given
    // The sound of frame k of a video whose frame 0 is at `start` seconds of the music: from
    // its time to the next frame's, to the sample, as read(first, frames, count) gives it.
    using SoundReader = std::function<void(uint64_t first, int16_t* frames, int32_t count)>;
    std::string AddSoundOfFrame(int64_t k, double start, const SoundReader& read);
    std::string End();

    // A video joined from segments, each a silent video this writer made of the frames that
    // follow the last segment's, in a file read from its start (fd): their packets are taken
    // as they are, and the sound is added here, eachFrame(k) with frame k's packet (for
    // AddSoundOfFrame). The first segment gives the video's settings; a segment with others
    // is refused. frames counts the frames joined.
    std::string BeginJoin(int fd, Format format, int firstSegment, double rate, int32_t soundRate = 0);
    std::string AddSegment(int segment, int64_t* frames, const std::function<std::string(int64_t)>& eachFrame);

private:
    std::string OpenOutput(int fd, Format format);
    std::string StartWriting(int32_t soundRate);
    std::string BeginSound(Format format, int32_t rate);
    std::string Encode(struct AVCodecContext* codec, struct AVStream* stream, struct AVFrame* frame);
    std::string EncodeSound(bool last);
    struct AVFormatContext* format_ = nullptr;
    struct AVCodecContext* codec_ = nullptr;
    struct AVStream* stream_ = nullptr;
    struct AVFrame* frame_ = nullptr;
    struct AVFrame* small_ = nullptr;  // the frame's colours at the program's size
    struct AVPacket* packet_ = nullptr;
    struct SwsContext* convert_ = nullptr;
    struct AVIOContext* io_ = nullptr;
    int fd_ = -1;
    Format formatKind_ = Mp4;
    int threads_ = 0;
    Framing framing_ = {0, 0, 0, 0, 0};  // width 0: none
    int64_t next_ = 0;
    struct AVCodecContext* soundCodec_ = nullptr;
    struct AVStream* soundStream_ = nullptr;
    struct AVFrame* soundFrame_ = nullptr;
    struct SwrContext* resample_ = nullptr;
    struct AVAudioFifo* fifo_ = nullptr;
    int64_t soundNext_ = 0;
    double rate_ = 0;
    int32_t soundRate_ = 0;
    std::vector<int16_t> frameSound_;
};

#endif
