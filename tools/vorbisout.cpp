// Ogg Vorbis out (vorbisout.h).
#include "vorbisout.h"

#include <vorbis/vorbisenc.h>

// Writes every page the stream has ready (all of them at the end).
static bool VORBISOUT_Pages(ogg_stream_state* stream, FILE* out, bool all)
{
    ogg_page page;
    // Pageout yields a page only once enough data has gathered; flush also forces out a partly
    // filled one.
    while (all ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page))
        if (fwrite(page.header, 1, page.header_len, out) != (size_t)page.header_len ||
            fwrite(page.body, 1, page.body_len, out) != (size_t)page.body_len)
            return false;
    return true;
}

// Runs samples from fill through analysis into packets, and packets into pages. A failed write
// clears ok, which ends the loop but still reaches the clean-up below.
bool VORBISOUT_Write(FILE* out, int channels, long rate, int serial,
                     const std::function<long(long first, long count, float** buffer)>& fill)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.6f) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing here makes the audio start on a fresh page, as Vorbis in Ogg requires.
    bool ok = VORBISOUT_Pages(&stream, out, true);

    const long kBlock = 1024;
    // A short block ends the loop: 2500 frames come as 1024, 1024 and 452. With exactly 2048, a
    // third call returns 0 and still marks the end.
    for (long done = 0, n = kBlock; ok && n == kBlock; done += n) {
        n = fill(done, kBlock, vorbis_analysis_buffer(&dsp, (int)kBlock));
        if (n > 0)
            vorbis_analysis_wrote(&dsp, (int)n);
        if (n < kBlock)
            vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
        // One submission may complete no block or several, so drain until the encoder wants more
        // samples.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                ok = ok && VORBISOUT_Pages(&stream, out, false);
            }
        }
    }
    // Pushes out the last, partly filled page that pageout held back.
    ok = ok && VORBISOUT_Pages(&stream, out, true);
    ogg_stream_clear(&stream);
    // The block refers to dsp and dsp to info, so they are cleared in reverse order of set-up.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ok;
}
