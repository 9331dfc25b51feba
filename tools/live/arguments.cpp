/*
 * Reads the argument words from left to right and writes each option into the settings as it is
 * met, so a bad word later on leaves the earlier ones applied, and an option given twice keeps its
 * last value. Options with a number go through a table of range and setter; the others are handled
 * before it.
 */
#include "arguments.h"

#include <stdlib.h>

const char live::kUsage[] =
    "[--frame-limit SECONDS] [--record SECONDS] [--record-scale N] [--memory MB] [--sync [HOST:PORT]] [--exit-on-resize]";

namespace {

// An option's number, from low to high (whole when asked); false for anything else.
bool Number(const std::string& text, double low, double high, bool whole, double* value)
{
    char* end = nullptr;
    *value = strtod(text.c_str(), &end);
    // The range is tested before the cast to long, so the cast sees a bounded value; NaN fails the
    // comparisons. When whole is asked, 2.5 becomes 2, differs and is refused.
    return !text.empty() && end && !*end && *value >= low && *value <= high && (!whole || *value == (double)(long)*value);
}

}  // namespace

live::Parsed live::ARGS_Parse(const std::vector<std::string>& args, Settings* s, std::string* why)
{
    const struct {
        const char* name;
        double low, high;
        bool whole;
        const char* range;
        void (*set)(Settings*, double);
    } options[] = {
        {"--frame-limit", 0.01, 3600, false, "seconds from 0.01 to 3600",
         [](Settings* s, double v) { s->frameLimit = v; }},
        {"--record", 0.01, 3600, false, "seconds from 0.01 to 3600",
         [](Settings* s, double v) { s->recordSeconds = v; }},
        {"--memory", 64, 1 << 20, true, "whole megabytes from 64 to 1048576",
         [](Settings* s, double v) { s->memoryMB = (size_t)v; }},
        {"--record-scale", 1, 8, true, "a whole factor from 1 to 8",
         [](Settings* s, double v) { s->recordScale = (int)v; }},
    };
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--help")
            return Parsed::kHelp;
        if (args[i] == "--exit-on-resize") {
            s->exitOnResize = true;
            continue;
        }
        // HOST:PORT is optional: the next word when it is not an option.
        if (args[i] == "--sync") {
            // In "--sync --record 5" the next word starts with a dash, so the default address is
            // used and --record is left for the next turn.
            const bool given = i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-';
            s->editor = given ? args[++i] : "127.0.0.1:1338";
            continue;
        }
        bool known = false;
        for (const auto& o : options) {
            if (args[i] != o.name)
                continue;
            known = true;
            double value = 0;
            // The ++i consumes the value, and runs only when a word is left. From here args[i] is
            // that number, which matches no later name in the table.
            if (i + 1 >= args.size() || !Number(args[++i], o.low, o.high, o.whole, &value)) {
                *why = std::string(o.name) + ": " + o.range;
                return Parsed::kBad;
            }
            o.set(s, value);
        }
        if (!known) {
            *why = args[i] + ": unknown option";
            return Parsed::kBad;
        }
    }
    return Parsed::kRun;
}
