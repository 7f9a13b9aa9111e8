/*
 * Keeps one table of callbacks, handed out by reference, that starts as a copy of constant
 * defaults and returns to them on reset.
 */
#include "text/text_links.h"

namespace {

constexpr text_links kDefaults = {
    [] { return 0; },
    [] { return 1; },
    [] { return 1; },
    [](const char*) { return 0; },
    [](const char*, int, int, int, int) {},
    [] { return 1; },
    []() -> int32_t { return 0; },
};

text_links g_links = kDefaults;

}  // namespace

text_links& text_links_get() { return g_links; }

void text_links_reset() { g_links = kDefaults; }
