// Writing captured frames: PNG stills and animated GIFs. Files appear whole or not
// at all: each is written to a temporary name beside its target and renamed.
#ifndef TOOLS_IMAGE_H
#define TOOLS_IMAGE_H

#include <stdint.h>

#include <string>
#include <vector>

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x??RRGGBB, packed rows; the top byte is ignored
};

// Each returns an empty string on success, else a message naming the path.
std::string WritePng(const std::string& path, const Picture& picture);
std::string WriteGif(const std::string& path, const std::vector<Picture>& frames, double rateHz);

// Checks that a file can be created at path, without leaving anything behind.
std::string CheckWritable(const std::string& path);

#endif
