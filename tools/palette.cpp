/*
 * Reduces a 32-bit frame to a 256-entry colour table and one byte of index per pixel.
 * ReducePalette has Build set up a filter graph for this one frame, copies the pixels in, and
 * reads back one of two shapes: with dithering a paletted frame that already holds indices and
 * colours, without it a 16 x 16 palette image, which Refine improves and then uses to map the
 * pixels itself. Graph owns the FFmpeg objects, so every early return releases them. Failures
 * travel up as text; an empty string means success.
 */
#include "palette.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <stdint.h>
#include <string.h>

#include <unordered_map>
#include <utility>

namespace {

std::string Reason(const char* what, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(error, text, sizeof text);
    return std::string(what) + ": " + text;
}

// One frame through split, palettegen (its own colours) and paletteuse, in a graph of its
// own: the frame goes in, the end of the input follows, and the palettised frame comes out.
struct Graph {
    AVFilterGraph* graph = avfilter_graph_alloc();
    // Both contexts belong to graph once created, so avfilter_graph_free releases them and the
    // destructor leaves them alone.
    AVFilterContext *source = nullptr, *sink = nullptr;
    AVFrame *in = av_frame_alloc(), *out = av_frame_alloc();
    ~Graph()
    {
        av_frame_free(&in);
        av_frame_free(&out);
        avfilter_graph_free(&graph);
    }
};

std::string Build(Graph* g, int width, int height, bool dither)
{
    // The level is process-wide, so it stays in force after this graph is gone.
    av_log_set_level(AV_LOG_ERROR);  // the filters' chatter ("256 colors generated") is not the user's business
    char args[128];
    snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/60:pixel_aspect=1/1", width, height,
             (int)AV_PIX_FMT_BGR0);
    int error = avfilter_graph_create_filter(&g->source, avfilter_get_by_name("buffer"), "in", args, nullptr, g->graph);
    if (error >= 0)
        error = avfilter_graph_create_filter(&g->sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                             g->graph);
    if (error < 0)
        return Reason("palette filters", error);
    // The two lists are named from the side of the existing ends: outputs is the source's open
    // output, feeding the chain's first input, and inputs is the sink's open input, fed by the
    // chain's last output. The names are av_strdup copies because avfilter_inout_free frees them.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = g->source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = g->sink;
    // Without dithering only the palette is wanted: Refine maps the pixels.
    const char* palette = "palettegen=max_colors=256:reserve_transparent=0:stats_mode=single";
    // paletteuse needs both the picture and its palette, so split gives one copy of the frame to
    // palettegen and keeps the other for the mapping.
    const std::string chain = dither ? std::string("split[a][b];[a]") + palette +
                                           "[p];[b][p]paletteuse=new=1:dither=sierra2_4a"
                                     : palette;
    error = avfilter_graph_parse_ptr(g->graph, chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (error >= 0)
        error = avfilter_graph_config(g->graph, nullptr);
    return error < 0 ? Reason("palette filters", error) : "";
}

// Squared RGB distance, enough for comparing; the top byte is ignored. The largest is 3 * 255 *
// 255 = 195075, well within an int. 0x102030 against 0x102233 gives 0 + 4 + 9 = 13.
int Distance(uint32_t a, uint32_t b)
{
    const int r = (int)((a >> 16) & 0xFF) - (int)((b >> 16) & 0xFF);
    const int g = (int)((a >> 8) & 0xFF) - (int)((b >> 8) & 0xFF);
    const int l = (int)(a & 0xFF) - (int)(b & 0xFF);
    return r * r + g * g + l * l;
}

// On a tie the lowest index wins, because only a smaller distance replaces the best. The result
// fits a byte as long as the palette has at most 256 entries.
uint8_t Nearest(uint32_t colour, const std::vector<uint32_t>& palette)
{
    int best = 0, bestDistance = INT32_MAX;
    for (int c = 0; c < (int)palette.size(); c++) {
        const int d = Distance(colour, palette[(size_t)c]);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return (uint8_t)best;
}

// From the filters' palette, a few rounds of Lloyd's k-means over the frame's distinct
// colours (each to its nearest palette colour, each palette colour to the mean of its
// own), then each pixel its nearest: about half a decibel better than the filters' own
// mapping for the same number of colours (35.1 against 34.6 dB on a shaded plasma).
void Refine(const platform::Picture& frame, std::vector<uint32_t>* palette, std::vector<uint8_t>* indices)
{
    // Each distinct colour is searched once a round however many pixels share it; its count
    // becomes its weight in the mean. The mask merges pixels that differ only in the unused top
    // byte.
    std::unordered_map<uint32_t, uint32_t> counts;
    for (uint32_t p : frame.pixels)
        counts[p & 0xFFFFFF]++;
    std::vector<std::pair<uint32_t, uint32_t>> distinct(counts.begin(), counts.end());
    std::vector<uint8_t> nearest(distinct.size());
    for (int round = 0; round < 4; round++) {
        uint64_t sums[256][4] = {};
        for (size_t i = 0; i < distinct.size(); i++) {
            const auto [colour, n] = distinct[i];
            nearest[i] = Nearest(colour, *palette);
            uint64_t* s = sums[nearest[i]];
            s[0] += (uint64_t)((colour >> 16) & 0xFF) * n;
            s[1] += (uint64_t)((colour >> 8) & 0xFF) * n;
            s[2] += (uint64_t)(colour & 0xFF) * n;
            s[3] += n;
        }
        for (size_t c = 0; c < palette->size(); c++) {
            const uint64_t* s = sums[c];
            // A palette colour that attracted no pixels keeps its value, which also avoids a
            // division by zero. Adding half the count rounds to nearest: a sum of 10 over 4 pixels
            // gives (10 + 2) / 4 = 3, not 2.
            if (s[3])
                (*palette)[c] = (uint32_t)((s[0] + s[3] / 2) / s[3]) << 16 |
                                (uint32_t)((s[1] + s[3] / 2) / s[3]) << 8 | (uint32_t)((s[2] + s[3] / 2) / s[3]);
        }
    }
    // The last round moved the palette after assigning the colours, so nearest is out of date and
    // each colour is searched again.
    std::unordered_map<uint32_t, uint8_t> index;
    for (size_t i = 0; i < distinct.size(); i++)
        index[distinct[i].first] = Nearest(distinct[i].first, *palette);
    for (size_t i = 0; i < frame.pixels.size(); i++)
        (*indices)[i] = index[frame.pixels[i] & 0xFFFFFF];
}

}  // namespace

std::string ReducePalette(const platform::Picture& frame, bool dither, std::vector<uint32_t>* colours,
                          std::vector<uint8_t>* indices)
{
    Graph g;
    if (!g.graph || !g.in || !g.out)
        return "palette filters: out of memory";
    std::string why = Build(&g, frame.width, frame.height, dither);
    if (!why.empty())
        return why;
    // av_frame_get_buffer sizes the buffer from format, width and height, so they must be set
    // first, and they must match what Build told the buffer source.
    g.in->format = AV_PIX_FMT_BGR0;
    g.in->width = frame.width;
    g.in->height = frame.height;
    g.in->pts = 0;
    int error = av_frame_get_buffer(g.in, 0);
    if (error < 0)
        return Reason("palette filters", error);
    // Copied row by row because linesize may be padded beyond width * 4 bytes.
    for (int32_t y = 0; y < frame.height; y++)
        memcpy(g.in->data[0] + (size_t)y * (size_t)g.in->linesize[0], &frame.pixels[(size_t)y * (size_t)frame.width],
               (size_t)frame.width * 4);
    if ((error = av_buffersrc_add_frame(g.source, g.in)) < 0 || (error = av_buffersrc_add_frame(g.source, nullptr)) < 0 ||
        (error = av_buffersink_get_frame(g.sink, g.out)) < 0)
        return Reason("palette filters", error);
    indices->resize((size_t)frame.width * (size_t)frame.height);
    colours->resize(256);
    if (!dither) {
        // palettegen's frame: 16 x 16 colours, one a pixel.
        if (g.out->width != 16 || g.out->height != 16)
            return "palette filters: an unexpected palette";
        for (int row = 0; row < 16; row++)
            memcpy(&(*colours)[(size_t)row * 16], g.out->data[0] + (size_t)row * (size_t)g.out->linesize[0], 16 * 4);
    } else {
        if (g.out->format != AV_PIX_FMT_PAL8 || g.out->width != frame.width || g.out->height != frame.height)
            return "palette filters: an unexpected frame";
        // In a PAL8 frame data[1] holds the 256 colours and data[0] the indices.
        memcpy(colours->data(), g.out->data[1], 256 * 4);
        for (int32_t y = 0; y < frame.height; y++)
            memcpy(&(*indices)[(size_t)y * (size_t)frame.width],
                   g.out->data[0] + (size_t)y * (size_t)g.out->linesize[0], (size_t)frame.width);
    }
    // Clears the filters' alpha byte. Refine would not do it for every entry, since it leaves
    // unused colours untouched.
    for (uint32_t& c : *colours)
        c &= 0xFFFFFF;
    if (!dither)
        Refine(frame, colours, indices);
    return "";
}
