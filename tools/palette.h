// Frames of more than 256 colours for a GIF: a palette made for the frame's own colours,
// and an index for each pixel, by FFmpeg's palette filters.
#ifndef TOOLS_PALETTE_H
#define TOOLS_PALETTE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "views.h"

// "" or the reason; colours gets at most 256 entries 0x00RRGGBB. With dither, the error
// of each pixel is spread over its neighbours (Sierra's two-row filter), else each pixel
// takes the nearest colour.
std::string ReducePalette(const platform::Picture& frame, bool dither, std::vector<uint32_t>* colours,
                          std::vector<uint8_t>* indices);

#endif
