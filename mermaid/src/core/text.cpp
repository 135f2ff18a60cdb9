#include "core/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "core/common.h"

namespace inkleaf::mermaid {

namespace {

// Advances are kept in em units (font units / units per em).
struct Face {
  FT_Face face = nullptr;
  double units_per_em = 1000;
  bool has(char32_t cp) const { return face && FT_Get_Char_Index(face, cp) != 0; }
  double advance_em(char32_t cp) const {
    FT_UInt gi = FT_Get_Char_Index(face, cp);
    if (gi == 0) return -1;
    FT_Fixed adv = 0;
    if (FT_Get_Advance(face, gi, FT_LOAD_NO_SCALE, &adv) != 0) return -1;
    return double(adv) / units_per_em;
  }
};

bool is_wide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

class Fonts {
 public:
  static Fonts& get() {
    static Fonts f;
    return f;
  }

  double width_em(std::string_view s, bool bold) {
    std::lock_guard<std::mutex> lock(mu_);
    double w = 0;
    std::size_t i = 0;
    while (i < s.size()) {
      char32_t cp = next_code_point(s, i);
      if (cp < 128) {
        w += ascii_[bold ? 1 : 0][cp];
        continue;
      }
      std::uint64_t key = (std::uint64_t(cp) << 1) | (bold ? 1 : 0);
      auto it = cache_.find(key);
      if (it != cache_.end()) {
        w += it->second;
        continue;
      }
      double a = lookup(cp, bold);
      if (cache_.size() < 65536) cache_.emplace(key, a);
      w += a;
    }
    return w;
  }

  double ascent_em() const { return ascent_; }
  double descent_em() const { return descent_; }

 private:
  Fonts() {
    if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
    if (lib_ && FcInit()) {
      regular_ = open("DejaVu Sans", FC_WEIGHT_REGULAR);
      bold_ = open("DejaVu Sans", FC_WEIGHT_BOLD);
      cjk_ = open("Noto Sans CJK SC", FC_WEIGHT_REGULAR);
    }
    if (!bold_.face) bold_ = regular_;
    if (regular_.face) {
      ascent_ = double(regular_.face->ascender) / regular_.units_per_em;
      descent_ = -double(regular_.face->descender) / regular_.units_per_em;
    }
    for (int b = 0; b < 2; ++b)
      for (char32_t c = 0; c < 128; ++c) ascii_[b][c] = c < 32 ? 0 : lookup(c, b == 1);
  }

  Face open(const char* family, int weight) {
    Face out;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_WEIGHT, weight);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match) return out;
    FcChar8* fam = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    bool exact = FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam &&
                 iequals(reinterpret_cast<const char*>(fam), family);
    // A font may list several family names; accept any exact one.
    for (int k = 1; !exact && FcPatternGetString(match, FC_FAMILY, k, &fam) == FcResultMatch; ++k)
      exact = fam && iequals(reinterpret_cast<const char*>(fam), family);
    if (exact && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FT_Face face = nullptr;
      if (FT_New_Face(lib_, reinterpret_cast<const char*>(file), index, &face) == 0) {
        out.face = face;
        out.units_per_em = face->units_per_EM ? face->units_per_EM : 1000;
      }
    }
    FcPatternDestroy(match);
    return out;
  }

  double lookup(char32_t cp, bool bold) {
    const Face& primary = bold ? bold_ : regular_;
    if (primary.face) {
      double a = primary.advance_em(cp);
      if (a >= 0) return a;
    }
    if (cjk_.face) {
      double a = cjk_.advance_em(cp);
      if (a >= 0) return a;
    }
    return is_wide(cp) ? 1.0 : 0.6;
  }

  std::mutex mu_;
  FT_Library lib_ = nullptr;
  Face regular_, bold_, cjk_;
  double ascent_ = 0.93;
  double descent_ = 0.24;
  std::array<std::array<double, 128>, 2> ascii_{};
  std::unordered_map<std::uint64_t, double> cache_;
};

std::string decode_entities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if ((c == '&' || c == '#') && i + 1 < s.size()) {
      std::size_t semi = s.find(';', i + 1);
      if (semi != std::string_view::npos && semi - i <= 10) {
        std::string_view name = s.substr(i + 1, semi - i - 1);
        char32_t cp = 0;
        bool ok = false;
        bool numeric = c == '#';
        if (!name.empty() && name[0] == '#' && c == '&') {
          name.remove_prefix(1);
          numeric = true;
        }
        if (numeric) {
          // numeric (#35; / &#35; / #x23;) or, for Mermaid's own codes, a name
          if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
            cp = 0;
            ok = name.size() > 1;
            for (std::size_t k = 1; k < name.size() && ok; ++k) {
              char h = name[k];
              int d = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
              if (d < 0) ok = false; else cp = cp * 16 + d;
              if (cp > 0x10FFFF) ok = false;
            }
          } else if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
            ok = true;
            for (char d : name) {
              if (d < '0' || d > '9') { ok = false; break; }
              cp = cp * 10 + (d - '0');
              if (cp > 0x10FFFF) { ok = false; break; }
            }
          }
        }
        if (!ok) {
          static const std::pair<std::string_view, char32_t> named[] = {
              {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
              {"semi", ';'}, {"colon", ':'}, {"num", '#'}, {"copy", 0xA9}, {"hellip", 0x2026}};
          for (auto& [n, v] : named)
            if (name == n) { cp = v; ok = true; break; }
        }
        if (ok && cp >= 0x20 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
          append_utf8(out, cp);
          i = semi + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

bool is_tag_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Splits at <br> and newlines, removes other simple tags.
std::vector<std::string> split_markup(std::string_view s) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\n') {
      lines.emplace_back();
      ++i;
      continue;
    }
    if (c == '<') {
      std::size_t j = i + 1;
      bool closing = j < s.size() && s[j] == '/';
      if (closing) ++j;
      std::size_t name_start = j;
      while (j < s.size() && is_tag_char(s[j])) ++j;
      std::string_view name = s.substr(name_start, j - name_start);
      std::size_t end = s.find('>', j);
      if (!name.empty() && end != std::string_view::npos && end - i < 200 &&
          s.substr(j, end - j).find('<') == std::string_view::npos) {
        if (iequals(name, "br")) lines.emplace_back();
        i = end + 1;
        continue;
      }
    }
    lines.back() += c;
    ++i;
  }
  return lines;
}

std::string strip_markdown(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '*') continue;
    if (s[i] == '_' && (i == 0 || s[i - 1] == ' ' || i + 1 == s.size() || s[i + 1] == ' ')) continue;
    out += s[i];
  }
  return out;
}

bool breakable_cjk(char32_t cp) { return is_wide(cp); }

void wrap_line(const std::string& line, double size, bool bold, double max_w, std::vector<std::string>& out) {
  if (text_width(line, size, bold) <= max_w) {
    out.push_back(line);
    return;
  }
  // Greedy: break after spaces or between wide characters; force a break
  // inside a word that alone is too wide.
  std::string cur;
  double cur_w = 0;
  std::size_t last_break = std::string::npos;  // index in cur after which we may break
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t start = i;
    char32_t cp = next_code_point(line, i);
    std::string_view ch(line.data() + start, i - start);
    double w = text_width(ch, size, bold);
    if (cur_w + w > max_w && !cur.empty()) {
      if (cp == ' ') {
        out.push_back(cur);
        cur.clear();
        cur_w = 0;
        last_break = std::string::npos;
        continue;
      }
      if (last_break != std::string::npos && last_break > 0) {
        std::string head = cur.substr(0, last_break);
        std::string tail = cur.substr(last_break);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        std::size_t k = 0;
        while (k < tail.size() && tail[k] == ' ') ++k;
        tail.erase(0, k);
        out.push_back(head);
        cur = tail;
        cur_w = text_width(cur, size, bold);
      } else {
        out.push_back(cur);
        cur.clear();
        cur_w = 0;
      }
      last_break = std::string::npos;
    }
    if (cp == ' ' && cur.empty()) continue;
    cur.append(ch);
    cur_w += w;
    if (cp == ' ' || breakable_cjk(cp)) last_break = cur.size();
  }
  if (!cur.empty()) out.push_back(cur);
}

}  // namespace

FontMetrics font_metrics(double font_size) {
  Fonts& f = Fonts::get();
  FontMetrics m;
  m.ascent = f.ascent_em() * font_size;
  m.descent = f.descent_em() * font_size;
  m.line_height = std::max(1.25 * font_size, m.ascent + m.descent);
  return m;
}

double text_width(std::string_view utf8, double font_size, bool bold) {
  return Fonts::get().width_em(utf8, bold) * font_size;
}

std::vector<std::string> label_lines(std::string_view label) {
  std::string cut;
  if (label.size() > kMaxLabelBytes) {
    std::size_t n = kMaxLabelBytes;
    while (n > 0 && (static_cast<unsigned char>(label[n]) & 0xC0) == 0x80) --n;
    cut = std::string(label.substr(0, n)) + "\xE2\x80\xA6";
    label = cut;
  }
  std::string clean = sanitize_utf8(label);
  std::string_view v = clean;
  bool markdown = v.size() >= 2 && v.front() == '`' && v.back() == '`';
  if (markdown) v = v.substr(1, v.size() - 2);
  std::vector<std::string> lines = split_markup(v);
  for (auto& l : lines) {
    if (markdown) l = strip_markdown(l);
    l = decode_entities(l);
    for (char& c : l)
      if (c == '\t') c = ' ';
    std::string_view t = trim(l);
    l = std::string(t);
  }
  // Drop leading/trailing empty lines a markdown string may carry.
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  while (lines.size() > 1 && lines.front().empty()) lines.erase(lines.begin());
  return lines;
}

TextBlock measure_lines(std::vector<std::string> lines, double font_size, bool bold) {
  TextBlock b;
  if (lines.empty()) lines.emplace_back();
  b.lines = std::move(lines);
  for (const auto& l : b.lines) b.width = std::max(b.width, text_width(l, font_size, bold));
  b.height = double(b.lines.size()) * font_metrics(font_size).line_height;
  return b;
}

TextBlock measure_label(std::string_view label, double font_size, bool bold, double wrap_width) {
  std::vector<std::string> lines = label_lines(label);
  if (wrap_width > 0) {
    std::vector<std::string> wrapped;
    for (const auto& l : lines) wrap_line(l, font_size, bold, wrap_width, wrapped);
    if (wrapped.empty()) wrapped.emplace_back();
    lines = std::move(wrapped);
  }
  return measure_lines(std::move(lines), font_size, bold);
}

}  // namespace inkleaf::mermaid
