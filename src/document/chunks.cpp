#include "document/chunks.h"

#include "document/text_util.h"

#include <cstring>

namespace inkleaf::document {
namespace {

using detail::trim;
using detail::trim_end;

bool is_blank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') return false;
  }
  return true;
}

struct FenceLine {
  char ch = 0;
  std::size_t run = 0;
  std::string_view info;  // rest of the line after the run
};

// A line (its line end included) that starts, after at most three spaces,
// with three or more backticks or tildes or two or more dollar signs.
std::optional<FenceLine> fence_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 4 && line[i] == ' ') ++i;
  if (i >= 4 || i >= line.size()) return std::nullopt;
  char c = line[i];
  if (c != '`' && c != '~' && c != '$') return std::nullopt;
  std::size_t j = i;
  while (j < line.size() && line[j] == c) ++j;
  std::size_t run = j - i;
  if (run < (c == '$' ? 2u : 3u)) return std::nullopt;
  return FenceLine{c, run, line.substr(j)};
}

bool opens(const FenceLine& f) {
  switch (f.ch) {
    case '~': return true;
    case '`': return f.info.find('`') == std::string_view::npos;
    default: return is_blank(f.info);
  }
}

}  // namespace

std::size_t front_matter_end(std::string_view text) {
  std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return 0;
  if (trim_end(text.substr(0, lf)) != "---") return 0;
  bool key_seen = false;
  std::size_t pos = lf + 1;
  for (int n = 1; n <= kFrontMatterMaxLines; ++n) {
    if (pos >= text.size()) return 0;  // the text ends before a closing line
    std::size_t e = text.find('\n', pos);
    std::size_t next = e == std::string_view::npos ? text.size() : e + 1;
    std::string_view line = text.substr(pos, (e == std::string_view::npos ? text.size() : e) - pos);
    std::string_view stripped = trim_end(line);
    if (stripped == "---" || stripped == "...") return key_seen ? next : 0;
    if (!key_seen) {
      std::string_view t = trim(line);
      if (!t.empty() && t.front() != '#') {
        std::size_t colon = t.find(':');
        if (colon == std::string_view::npos || colon == 0) return 0;
        key_seen = true;
      }
    }
    pos = next;
  }
  return 0;
}

std::string build_prefix(std::optional<Fence> open) {
  if (!open) return {};
  std::string out(std::min(open->run, kMaxPrefixRun), open->ch);
  out.push_back('\n');
  return out;
}

ChunkList split_chunks(std::string_view text, bool first_section) {
  auto chunks = std::make_shared<std::vector<Chunk>>();
  const std::size_t S = first_section ? front_matter_end(text) : 0;
  std::size_t E = text.size();
  if (E - S > kSingleChunkLimit) {
    while (E > S && (text[E - 1] == '\r' || text[E - 1] == '\n')) --E;
  }
  if (E - S <= kSingleChunkLimit) {
    chunks->push_back(Chunk{{}, S, E});
    return chunks;
  }

  chunks->reserve(E / kChunkWindow + 1);
  std::size_t C = S, P = S;
  std::string prefix;
  std::optional<Fence> open;
  bool continuation = false;
  const char* data = text.data();

  while (P < E) {
    if (P == C && !open && !continuation) {
      while (P < E && (text[P] == '\r' || text[P] == '\n')) ++P;
      if (P >= E) {
        C = E;  // only line ends were left: they belong to no chunk
        break;
      }
      C = P;
    }
    std::size_t W = std::min(C - prefix.size() + kChunkWindow, E);
    for (int k = 0; k < 3 && W < E && W > C && (static_cast<unsigned char>(text[W]) & 0xC0) == 0x80; ++k) --W;

    const void* hit = W > P ? std::memchr(data + P, '\n', W - P) : nullptr;
    const bool cut_by_window = hit == nullptr;
    const std::size_t line_end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) + 1 : W;
    const bool reaches_window = line_end == W;
    std::string_view line = text.substr(P, line_end - P);

    std::optional<FenceLine> fence;
    if (!continuation) fence = fence_line(line);

    if (P > C && ((cut_by_window && W < E && text[W] != '\n') || (P - C >= kFenceCutMinimum && !open && fence))) {
      chunks->push_back(Chunk{prefix, C, P});
      prefix = build_prefix(open);
      C = P;
      continue;
    }

    if (fence) {
      if (open) {
        if (fence->ch == open->ch && fence->run >= open->run && is_blank(fence->info)) open.reset();
      } else if (opens(*fence)) {
        open = Fence{fence->ch, fence->run};
      }
    }

    if (reaches_window || (!open && is_blank(line) && line_end - C >= kBlankCutMinimum)) {
      chunks->push_back(Chunk{prefix, C, line_end});
      prefix = build_prefix(open);
      C = line_end;
      continuation = cut_by_window && W < E;
    }
    P = line_end;
  }
  if (C < E) chunks->push_back(Chunk{prefix, C, E});
  return chunks;
}

}  // namespace inkleaf::document
