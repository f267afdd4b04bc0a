/*
 * Writes the failed property and any detail to stderr, then aborts, so no code after a failed
 * check runs.
 */
#include "support/check.h"

#include <cstdio>
#include <cstdlib>

namespace zuz::fuzz {

void fail(std::string_view property, std::string_view detail)
{
    // The precision bounds the view, which need not end in a zero byte.
    std::fprintf(stderr, "fuzz property failed: %.*s\n", static_cast<int>(property.size()), property.data());
    if (!detail.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}  // namespace zuz::fuzz
