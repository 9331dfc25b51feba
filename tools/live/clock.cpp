/*
 * Keeps a time of its own, driven by the host's: CLOCK_Advance adds the host time passed since its
 * last call, scaled by speed, and wraps it into the loop if one is set. Changes of time outside
 * the loop code go through CLOCK_Seek, which holds them between 0 and kLatest.
 */
#include "clock.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

double live::CLOCK_Advance(Clock* c, double host)
{
    if (c->lastHost >= 0 && !c->paused)
        CLOCK_Seek(c, c->now + (host - c->lastHost) * c->speed);
    // Updated while paused too, so time does not jump when the pause ends.
    c->lastHost = host;
    if (c->loopB > c->loopA && c->now >= c->loopB)
        c->now = c->loopA + fmod(c->now - c->loopA, c->loopB - c->loopA);
    return c->now;
}

void live::CLOCK_Seek(Clock* c, double to)
{
    c->now = to > 0 ? std::min(to, kLatest) : 0;
}

void live::CLOCK_Step(Clock* c, int frames)
{
    c->paused = true;
    CLOCK_Seek(c, c->now + frames * kFrameStep);
}

void live::CLOCK_MarkLoop(Clock* c)
{
    if (c->loopA < 0) {
        c->loopA = c->now;
    } else if (c->loopB < 0 && c->now != c->loopA) {
        // loopB goes first, as it needs the old loopA: marks at 5 and then 2 give a loop from 2 to
        // 5.
        c->loopB = std::max(c->now, c->loopA);
        c->loopA = std::min(c->now, c->loopA);
        c->now = c->loopA;
    } else {
        c->loopA = c->loopB = -1;
    }
}

void live::CLOCK_Ended(Clock* c)
{
    c->paused = c->heldAtEnd = true;
}

void live::CLOCK_Restart(Clock* c)
{
    CLOCK_Seek(c, 0);
    // Lifts the pause CLOCK_Ended made; one from CLOCK_Step alone stays.
    if (c->heldAtEnd)
        c->paused = false;
    c->heldAtEnd = false;
}

void live::CLOCK_Swapped(Clock* c)
{
    if (c->restartOnSave)
        CLOCK_Seek(c, 0);
}

std::string live::CLOCK_Status(const Clock& c)
{
    char text[128];
    int n = snprintf(text, sizeof text, "t %.2f s  x%g", c.now, c.speed);
    if (c.paused)
        n += snprintf(text + n, sizeof text - (size_t)n, "  paused");
    if (c.loopB >= 0)
        n += snprintf(text + n, sizeof text - (size_t)n, "  loop %.2f-%.2f", c.loopA, c.loopB);
    else if (c.loopA >= 0)
        n += snprintf(text + n, sizeof text - (size_t)n, "  loop from %.2f", c.loopA);
    if (c.restartOnSave)
        snprintf(text + n, sizeof text - (size_t)n, "  restart on save");
    return text;
}
