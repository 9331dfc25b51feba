// A linear congruential generator in unsigned 32-bit arithmetic, so it wraps the
// same way everywhere; the C library's rand differs between platforms.
#include "tvscene.h"

static uint32_t RND_state;

void RND_Seed(uint32_t seed)
{
    RND_state = seed;
}

// The high bits of the state are the well-mixed ones.
int32_t RND_Int(void)
{
    RND_state = RND_state * 1103515245u + 12345u;
    return (int32_t)((RND_state >> 16) & 0x7FFF);
}
