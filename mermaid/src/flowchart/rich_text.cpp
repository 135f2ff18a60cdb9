#include "flowchart/rich_text.h"

#include <algorithm>

#include "core/common.h"

namespace inkleaf::mermaid::flowchart {

namespace {

// Emphasis markers become private-use characters before the common label
// cleaning (line breaks, entities), so they survive it and nothing a user
// types can be mistaken for them.
constexpr char32_t kBold = 0xE000;
constexpr char32_t kItalic = 0xE001;

std::string mark_emphasis(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if ((c == '*' || c == '_') && i + 1 < s.size() && s[i + 1] == c) {
      append_utf8(out, kBold);
      ++i;
    } else if (c == '*' || (c == '_' && (i == 0 || s[i - 1] == ' ' || i + 1 == s.size() || s[i + 1] == ' '))) {
      append_utf8(out, kItalic);
    } else {
      out += c;
    }
  }
  return out;
}

struct Piece {
  std::string text;
  bool bold, italic;
};

double piece_width(const Piece& p, double size) { return text_width(p.text, size, p.bold); }

// Appends a piece, merging it into the last run when the style matches.
void push(RichLine& line, const Piece& p) {
  if (p.text.empty()) return;
  if (!line.runs.empty() && line.runs.back().bold == p.bold && line.runs.back().italic == p.italic)
    line.runs.back().text += p.text;
  else
    line.runs.push_back({p.text, p.bold, p.italic});
}

}  // namespace

bool is_markdown_string(std::string_view label) {
  label = trim(label);
  return label.size() >= 2 && label.front() == '`' && label.back() == '`';
}

RichText measure_rich(std::string_view label, double size, double wrap_width, bool base_bold) {
  label = trim(label);
  if (is_markdown_string(label)) label = label.substr(1, label.size() - 2);
  if (label.size() > kMaxLabelBytes) label = label.substr(0, kMaxLabelBytes);
  RichText out;
  double space_w = text_width(" ", size, false);
  for (const std::string& line : label_lines(mark_emphasis(label))) {
    // Words of styled pieces.
    std::vector<std::vector<Piece>> words(1);
    bool bold = false, italic = false;
    std::size_t i = 0;
    while (i < line.size()) {
      std::size_t start = i;
      char32_t cp = next_code_point(line, i);
      if (cp == kBold) {
        bold = !bold;
        continue;
      }
      if (cp == kItalic) {
        italic = !italic;
        continue;
      }
      if (cp == ' ') {
        if (!words.back().empty()) words.emplace_back();
        continue;
      }
      auto& w = words.back();
      bool b = bold || base_bold;
      if (w.empty() || w.back().bold != b || w.back().italic != italic) w.push_back({"", b, italic});
      w.back().text.append(line, start, i - start);
    }
    if (words.back().empty() && words.size() > 1) words.pop_back();
    // Greedy filling.
    RichLine cur;
    bool cur_empty = true;
    for (const auto& word : words) {
      double ww = 0;
      for (const Piece& p : word) ww += piece_width(p, size);
      if (!cur_empty && wrap_width > 0 && cur.width + space_w + ww > wrap_width) {
        out.lines.push_back(std::move(cur));
        cur = RichLine{};
        cur_empty = true;
      }
      if (!cur_empty) {
        bool b = !cur.runs.empty() && cur.runs.back().bold && !word.empty() && word.front().bold;
        bool it = !cur.runs.empty() && cur.runs.back().italic && !word.empty() && word.front().italic;
        push(cur, {" ", b, it});
        cur.width += space_w;
      }
      for (const Piece& p : word) push(cur, p);
      cur.width += ww;
      cur_empty = false;
    }
    out.lines.push_back(std::move(cur));
  }
  if (out.lines.empty()) out.lines.emplace_back();
  for (const RichLine& l : out.lines) out.width = std::max(out.width, l.width);
  out.height = double(out.lines.size()) * font_metrics(size).line_height;
  return out;
}

void draw_rich(SvgWriter& w, double cx, double cy, const RichText& text, const TextStyle& st) {
  FontMetrics m = font_metrics(st.size);
  double top = cy - text.height / 2;
  double pad = (m.line_height - m.ascent - m.descent) / 2;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const RichLine& line = text.lines[i];
    if (line.runs.empty()) continue;
    std::string s = "<text x=\"" + fmt_num(cx - line.width / 2) + "\" y=\"" +
                    fmt_num(top + double(i) * m.line_height + pad + m.ascent) + "\" font-family=\"" +
                    xml_escape(st.family) + "\" font-size=\"" + fmt_num(st.size) + "\" fill=\"" + xml_escape(st.color) +
                    "\"" + (st.bold ? " font-weight=\"bold\"" : "") + " xml:space=\"preserve\">";
    for (const Run& r : line.runs) {
      if (r.bold == st.bold && !r.italic) {
        s += xml_escape(r.text);
        continue;
      }
      s += "<tspan";
      if (r.bold != st.bold) s += r.bold ? " font-weight=\"bold\"" : " font-weight=\"normal\"";
      if (r.italic) s += " font-style=\"italic\"";
      s += ">" + xml_escape(r.text) + "</tspan>";
    }
    s += "</text>\n";
    w.raw(s);
  }
}

}  // namespace inkleaf::mermaid::flowchart
