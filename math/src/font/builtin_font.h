#pragma once
#include <string_view>

namespace inkleaf::embedded {
// STIX Two Math, embedded at build time.
std::string_view stix_two_math_otf();
}
