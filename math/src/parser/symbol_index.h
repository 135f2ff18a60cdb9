// Hashed lookup over the symbol table with exactly the answers of
// symbol_lookup, for the parser's hot path.
#pragma once

#include <string_view>

#include "symbols/symbols.h"

namespace inkleaf::math {

// The same row symbol_lookup(name) gives, found through hash maps.
const SymbolEntry* find_symbol(std::string_view name);

}  // namespace inkleaf::math
