// Writing captured frames: PNG stills and animated GIFs. Files appear whole or not
// at all: each is written to a temporary name beside its target and renamed.
#ifndef TOOLS_IMAGE_H
#define TOOLS_IMAGE_H

#include <string>
#include <vector>

#include "views.h"

using platform::Picture;

// Each returns an empty string on success, else a message naming the path.
std::string WritePng(const std::string& path, const Picture& picture);
std::string WriteGif(const std::string& path, const std::vector<Picture>& frames, double rateHz);

// Checks that a file can be created at path, without leaving anything behind.
std::string CheckWritable(const std::string& path);

#endif
