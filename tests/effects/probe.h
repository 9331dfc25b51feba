// A test effect that records how the host calls it.
#ifndef TESTS_PROBE_H
#define TESTS_PROBE_H

#include <stdint.h>

#include <functional>
#include <vector>

struct Probe {
    int32_t initResult = 1;
    std::function<void(void* frameBuffer)> onInit;
    std::function<void(void* frameBuffer, float seconds)> onRender;
    int inits = 0;
    int closes = 0;
    int rendersAfterClose = 0;
    std::vector<float> times;
    bool firstFrameAllZero = false;
    int rendersWithMessageWaiting = 0;
};

extern Probe probe;

#endif
