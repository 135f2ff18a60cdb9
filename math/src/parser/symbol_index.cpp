#include "parser/symbol_index.h"

#include <string>
#include <unordered_map>

#include "util/utf8.h"

namespace inkleaf::math {

namespace {

// symbol_lookup tries three passes over the rows in table order:
//   1. the first row whose latex cell equals the trimmed name q;
//   2. the first row whose key equals k = symbol_key(q) and whose trimmed
//      latex cell is k or a backslash and k;
//   3. the first row whose key equals q or k.
// Each pass depends on a row only through its own cells, so the first
// match of each pass can be kept per latex text or per key.
struct Index {
  std::unordered_map<std::string_view, std::size_t> by_latex;     // pass 1
  std::unordered_map<std::string_view, std::size_t> plain_by_key;  // pass 2
  std::unordered_map<std::string_view, std::size_t> by_key;       // pass 3

  Index() {
    const auto& rows = symbol_table();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string_view latex = rows[i].latex;
      std::string_view key = symbol_key(latex);
      std::string_view trimmed = trim_unicode(latex);
      by_latex.emplace(latex, i);
      by_key.emplace(key, i);
      bool plain = trimmed == key ||
                   (trimmed.size() == key.size() + 1 && trimmed[0] == '\\' && trimmed.substr(1) == key);
      if (plain) plain_by_key.emplace(key, i);
    }
  }
};

const Index& index() {
  static const Index idx;
  return idx;
}

}  // namespace

const SymbolEntry* find_symbol(std::string_view name) {
  const Index& idx = index();
  const auto& rows = symbol_table();
  std::string_view q = trim_unicode(name);
  std::string_view k = symbol_key(q);
  if (auto it = idx.by_latex.find(q); it != idx.by_latex.end()) return &rows[it->second];
  if (auto it = idx.plain_by_key.find(k); it != idx.plain_by_key.end()) return &rows[it->second];
  std::size_t best = rows.size();
  if (auto it = idx.by_key.find(q); it != idx.by_key.end()) best = it->second;
  if (auto it = idx.by_key.find(k); it != idx.by_key.end() && it->second < best) best = it->second;
  return best < rows.size() ? &rows[best] : nullptr;
}

}  // namespace inkleaf::math
