// Script-style alternates from the GSUB feature 'ssty'.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "font/sfnt.h"

namespace inkleaf::math {

// One glyph that the 'ssty' feature replaces at script sizes: index 0 is
// used at the Script styles, index 1 at the ScriptScript styles.
struct SstyAlternates {
  uint16_t glyph = 0;
  std::optional<uint16_t> alternates[2];
};

// Reads the alternates of every 'ssty' alternate-substitution lookup of the
// GSUB table, sorted by glyph id; the first entry found for a glyph wins.
// Damaged parts are skipped; the result is empty when nothing is readable.
std::vector<SstyAlternates> read_ssty_alternates(sfnt::Bytes gsub);

// Binary search of a sorted alternates vector.
const SstyAlternates* find_ssty(const std::vector<SstyAlternates>& v, uint16_t glyph);

}  // namespace inkleaf::math
