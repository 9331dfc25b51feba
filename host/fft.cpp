// The discrete Fourier transform of a power-of-two length, in place (radix 2).
#include <math.h>

#include "fx.h"

// Puts each element at its bit-reversed index: the order the butterflies produce.
static void FFT_Reorder(float* re, float* im, int32_t n)
{
    for (int32_t i = 1, j = 0; i < n; i++) {
        int32_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j) {
            const float r = re[i], m = im[i];
            re[i] = re[j], im[i] = im[j];
            re[j] = r, im[j] = m;
        }
    }
}

void FFT_Transform(float* re, float* im, int32_t n)
{
    FFT_Reorder(re, im, n);
    for (int32_t length = 2; length <= n; length <<= 1) {
        const double step = -2.0 * FFT_PI / length;
        for (int32_t k = 0; k < length / 2; k++) {
            const float wr = (float)cos(step * k), wi = (float)sin(step * k);
            for (int32_t start = 0; start < n; start += length) {
                const int32_t a = start + k, b = a + length / 2;
                const float tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr, im[b] = im[a] - ti;
                re[a] += tr, im[a] += ti;
            }
        }
    }
}
