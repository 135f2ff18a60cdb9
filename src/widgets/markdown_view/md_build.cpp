// Flattens the parsed Markdown tree into blocks and text units.  The tree is
// walked with cmark's iterator (no recursion), so nesting depth only costs
// memory in the container stack.
#include "widgets/markdown_view/md_document.h"

#include "markdown/markdown.h"

#include <cmark-gfm.h>

#include <QString>

#include <algorithm>
#include <unordered_map>

namespace inkleaf::kit::mdv {

namespace md = inkleaf::markdown;

std::size_t utf8_char_len(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) n = s.size() - i;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return k;
  return n;
}

bool utf8_boundary(std::string_view s, std::size_t i) {
  if (i >= s.size()) return i == s.size();
  return (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

namespace {

constexpr int kMaxVisualLevels = 14;  // deeper containers stop indenting
const QChar kLineSep(0x2028);
const QChar kObject(0x00A0);

// Length of an entity or numeric character reference at s[i] ('&'), 0 if none.
std::size_t entity_len(std::string_view s, std::size_t i) {
  std::size_t k = i + 1, lim = std::min(s.size(), i + 34);
  if (k < lim && s[k] == '#') ++k;
  std::size_t b = k;
  while (k < lim && (std::isalnum(static_cast<unsigned char>(s[k])))) ++k;
  if (k == b || k >= lim || s[k] != ';') return 0;
  return k + 1 - i;
}

struct Frame {
  enum Kind { Quote, List, Item, Footnote, Other } kind = Other;
  cmark_node* node = nullptr;
  bool ordered = false, tight = false;
  int number = 1;
  int depth = 0;  // list nesting depth for bullet choice
  bool first_item = true;
  bool open_gap = true;  // a list outside a tight item keeps space before it
  int container = -1;
  float indent_em = 0;
};

}  // namespace

class Builder {
 public:
  Builder(std::string_view text, const MarkdownOptions& o, const MarkdownColors& c, Document& d)
      : o_(o), colors_(c), d_(d), tree_(md::parse(text)) {
    src_ = tree_.text();
  }

  void run();

 private:
  // blocks
  Block& new_block(BlockKind k, float before_em);
  int begin_unit(Role role);
  void end_unit(char sep = '\n');
  void append(std::string_view lit, std::size_t s, std::size_t e, std::uint16_t style);
  void append_piece(std::string_view lit, std::size_t src, std::size_t src_len, bool exact, std::uint16_t style);
  void append_lay(const QString& lay, std::string_view ren, std::size_t src, std::size_t src_len, std::uint16_t style);
  void push_run(int start, int len, std::uint16_t style);
  float cur_indent() const { return frames_.empty() ? 0.f : frames_.back().indent_em; }
  int visual_level() const { return level_; }
  bool in_tight_item() const;
  void code_block(cmark_node* n, std::string_view literal, std::string_view lang, bool fenced, bool math);
  bool try_custom_block(const MarkdownNode& mn, std::size_t s, std::size_t e);
  void inline_custom_or_code(cmark_node* n, std::string_view literal);

  const MarkdownOptions& o_;
  const MarkdownColors& colors_;
  Document& d_;
  md::Tree tree_;
  std::string_view src_;
  std::vector<Frame> frames_;
  int level_ = 0;
  int cur_unit_ = -1;
  std::vector<std::uint16_t> style_stack_;
  std::vector<int> link_start_;
  std::vector<std::string> link_url_;
  std::vector<Marker> pending_markers_;
  bool after_heading_ = false;
  std::unordered_map<const cmark_node*, int> footnote_number_;
  struct FootLink { int unit; std::size_t link; const cmark_node* def; };
  std::vector<FootLink> footnote_links_;
  std::unordered_map<const cmark_node*, int> footnote_block_;
  int table_ = -1;
  int cell_in_row_ = 0;
  bool footnote_rule_ = false;
  int quote_depth_ = 0;
  int footnote_depth_ = 0;
  bool note_gap_ = false;  // the next block starts a footnote after another one
  bool keep_gap_ = false;  // the next block opens a list: normal spacing before it
};

bool Builder::in_tight_item() const {
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    if (it->kind == Frame::Item) {
      auto p = it + 1;
      return p != frames_.rend() && p->kind == Frame::List && p->tight;
    }
    if (it->kind == Frame::Quote || it->kind == Frame::Footnote) return false;
  }
  return false;
}

Block& Builder::new_block(BlockKind k, float before_em) {
  Block b;
  b.kind = k;
  b.indent_em = cur_indent();
  b.before_em = before_em;
  bool tight = in_tight_item() && !keep_gap_;
  keep_gap_ = false;
  if (note_gap_) b.before_em = std::min(b.before_em, 0.45f);
  note_gap_ = false;
  if (!pending_markers_.empty()) {
    b.markers = std::move(pending_markers_);
    pending_markers_.clear();
  }
  if (tight) b.before_em = std::min(b.before_em, 0.2f);
  if (after_heading_) b.before_em = std::min(b.before_em, 0.6f);
  after_heading_ = false;
  d_.blocks_.push_back(std::move(b));
  return d_.blocks_.back();
}

int Builder::begin_unit(Role role) {
  Unit u;
  u.role = role == Role::Body && footnote_depth_ > 0 ? Role::Note : role;
  u.ren_start = d_.rendered_.size();
  u.quoted = quote_depth_ > 0;
  d_.units_.push_back(std::move(u));
  cur_unit_ = static_cast<int>(d_.units_.size()) - 1;
  style_stack_.assign(1, 0);
  return cur_unit_;
}

void Builder::end_unit(char sep) {
  if (cur_unit_ < 0) return;
  Unit& u = d_.units_[cur_unit_];
  u.ren_len = d_.rendered_.size() - u.ren_start;
  d_.rendered_.push_back(sep);
  cur_unit_ = -1;
}

void Builder::push_run(int start, int len, std::uint16_t style) {
  if (len <= 0 || style == 0) return;
  Unit& u = d_.units_[cur_unit_];
  if (!u.runs.empty() && u.runs.back().style == style && u.runs.back().start + u.runs.back().len == start) {
    u.runs.back().len += len;
    return;
  }
  u.runs.push_back({start, len, style});
}

void Builder::append_lay(const QString& lay, std::string_view ren, std::size_t src, std::size_t src_len,
                         std::uint16_t style) {
  Unit& u = d_.units_[cur_unit_];
  Piece p;
  p.lay_start = u.lay.size();
  p.lay_len = lay.size();
  p.ren_start = d_.rendered_.size();
  p.ren_len = ren.size();
  p.src_start = src;
  p.src_len = src_len;
  p.exact = false;
  u.lay += lay;
  d_.rendered_.append(ren);
  push_run(p.lay_start, p.lay_len, style);
  u.pieces.push_back(p);
}

void Builder::append_piece(std::string_view lit, std::size_t src, std::size_t src_len, bool exact,
                           std::uint16_t style) {
  if (lit.empty() && src_len == 0) return;
  Unit& u = d_.units_[cur_unit_];
  QString lay = QString::fromUtf8(lit.data(), static_cast<qsizetype>(lit.size()));
  // The layout string keeps one UTF-16 unit per line end so offsets stay
  // aligned; line ends become line separators.
  for (qsizetype k = 0; k < lay.size(); ++k) {
    QChar& ch = lay[k];
    if (ch == QLatin1Char('\r') && k + 1 < lay.size() && lay[k + 1] == QLatin1Char('\n'))
      ch = QChar(0x200B);  // the pair shows as one line end
    else if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
      ch = kLineSep;
    else if (ch.unicode() == 0)
      ch = QChar(0xFFFD);
  }
  Piece p;
  p.lay_start = u.lay.size();
  p.lay_len = lay.size();
  p.ren_start = d_.rendered_.size();
  p.ren_len = lit.size();
  p.src_start = src;
  p.src_len = src_len;
  p.exact = exact;
  // Merge with the previous exact piece when all three continue it.
  if (exact && !u.pieces.empty()) {
    Piece& q = u.pieces.back();
    if (q.exact && q.lay_start + q.lay_len == p.lay_start && q.ren_start + q.ren_len == p.ren_start &&
        q.src_start + q.src_len == p.src_start) {
      q.lay_len += p.lay_len;
      q.ren_len += p.ren_len;
      q.src_len += p.src_len;
      u.lay += lay;
      d_.rendered_.append(lit);
      push_run(p.lay_start, p.lay_len, style);
      return;
    }
  }
  u.lay += lay;
  d_.rendered_.append(lit);
  push_run(p.lay_start, p.lay_len, style);
  u.pieces.push_back(p);
}

// Appends a literal that came from source bytes [s, e): exact where the
// bytes agree, piecewise where escapes, entities, line ends or replacement
// characters make them differ.
void Builder::append(std::string_view lit, std::size_t s, std::size_t e, std::uint16_t style) {
  if (cur_unit_ < 0 || lit.empty()) return;
  s = std::min(s, src_.size());
  e = std::clamp(e, s, src_.size());
  std::string_view src = src_.substr(s, e - s);
  if (lit == src) {
    append_piece(lit, s, e - s, true, style);
    return;
  }
  std::size_t i = 0, j = 0;
  std::size_t budget = 4 * lit.size() + 8192;
  while (i < lit.size()) {
    std::size_t n = utf8_char_len(lit, i);
    unsigned char c = static_cast<unsigned char>(lit[i]);
    if (j < src.size() && src[j] == '&') {
      std::size_t el = entity_len(src, j);
      if (el && lit.compare(i, el, src.substr(j, el)) != 0) {
        append_piece(lit.substr(i, n), s + j, el, false, style);
        i += n;
        j += el;
        continue;
      }
    }
    bool fffd = n == 3 && lit.compare(i, 3, "\xEF\xBF\xBD") == 0;
    if (fffd && (j + 3 > src.size() || src.compare(j, 3, "\xEF\xBF\xBD") != 0)) {
      std::size_t k = j < src.size() ? 1 : 0;
      append_piece(lit.substr(i, n), s + j, k, false, style);
      i += n;
      j += k;
      continue;
    }
    std::size_t lim = std::min(src.size(), j + 4096);
    std::size_t k = j;
    bool found = false;
    while (k < lim && budget > 0) {
      unsigned char sc = static_cast<unsigned char>(src[k]);
      if (sc == c || ((c == ' ' || c == '\n') && (sc == '\n' || sc == '\r'))) {
        found = true;
        break;
      }
      ++k;
      --budget;
    }
    if (!found) {
      append_piece(lit.substr(i, n), s + j, 0, false, style);
      i += n;
      continue;
    }
    if (static_cast<unsigned char>(src[k]) != c) {
      std::size_t sl = 1;
      if (src[k] == '\r' && k + 1 < src.size() && src[k + 1] == '\n') sl = 2;
      append_piece(lit.substr(i, 1), s + k, sl, false, style);
      i += 1;
      j = k + sl;
      continue;
    }
    std::size_t m = 0;
    while (i + m < lit.size() && k + m < src.size() && lit[i + m] == src[k + m]) ++m;
    while (m > 0 && i + m < lit.size() && !utf8_boundary(lit, i + m)) --m;
    if (m == 0) {
      append_piece(lit.substr(i, n), s + k, 0, false, style);
      i += n;
      j = k;
      continue;
    }
    append_piece(lit.substr(i, m), s + k, m, true, style);
    i += m;
    j = k + m;
  }
}

bool Builder::try_custom_block(const MarkdownNode& mn, std::size_t s, std::size_t e) {
  for (const auto& hook : o_.extensions.hooks()) {
    std::optional<CustomNode> cn = hook(mn);
    if (!cn) continue;
    // Without a renderer for its id the node stays what it was.
    if (!o_.extensions.block_renderer(cn->id)) return false;
    Custom c;
    c.node = std::move(*cn);
    c.is_block = true;
    d_.customs_.push_back(std::move(c));
    Block& b = new_block(BlockKind::Custom, 1.0f);
    b.custom = static_cast<int>(d_.customs_.size()) - 1;
    b.after_em = 0;
    // Its text takes part in the rendered text as one piece.
    int ui = begin_unit(Role::Code);  // shown as code when the renderer declines
    b.unit = ui;
    d_.units_[ui].block = static_cast<int>(d_.blocks_.size()) - 1;
    const std::string& t = d_.customs_.back().node.text;
    append_lay(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())), t, s, e - s, 0);
    end_unit();
    return true;
  }
  return false;
}

void Builder::code_block(cmark_node* n, std::string_view literal, std::string_view lang, bool fenced, bool math) {
  std::size_t s = tree_.start_offset(n), e = tree_.end_offset(n);
  MarkdownNode mn;
  mn.kind = math ? MarkdownNode::Kind::MathBlock : MarkdownNode::Kind::CodeBlock;
  mn.text = literal;
  mn.language = lang;
  mn.fenced = fenced;
  mn.source = {s, e};
  if (try_custom_block(mn, s, e)) return;
  Block& b = new_block(BlockKind::Code, 1.0f);
  b.code = std::string(literal);
  b.lang = math ? std::string("math") : std::string(lang);
  b.math_fallback = math;
  int bi = static_cast<int>(d_.blocks_.size()) - 1;
  int ui = begin_unit(Role::Code);
  d_.blocks_[bi].unit = ui;
  d_.units_[ui].block = bi;
  // The code text without its final line end.
  std::string_view shown = literal;
  if (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
  std::size_t cs = s;
  if (fenced || math) {
    std::size_t nl = src_.find('\n', s);
    cs = nl == std::string_view::npos || nl >= e ? e : nl + 1;
  }
  append(shown, cs, e, 0);
  end_unit();
  if (!math) highlight_code(d_.units_[ui].lay, lang, d_.units_[ui].runs);
}

void Builder::inline_custom_or_code(cmark_node* n, std::string_view literal) {
  std::size_t s = tree_.start_offset(n), e = tree_.end_offset(n);
  MarkdownNode mn;
  mn.kind = MarkdownNode::Kind::MathInline;
  mn.display = md::is_display_inline_math(n);
  mn.text = literal;
  mn.source = {s, e};
  for (const auto& hook : o_.extensions.hooks()) {
    std::optional<CustomNode> cn = hook(mn);
    if (!cn) continue;
    // The renderer is asked once here; when it declines the node is shown
    // by the view itself, in code style.
    const InlineRenderer* r = o_.extensions.inline_renderer(cn->id);
    if (!r) break;
    Unit& u = d_.units_[cur_unit_];
    RenderContext ctx;
    ctx.font_px = role_px(u.role);
    ctx.foreground = colors_.foreground;
    ctx.dark = colors_.dark;
    std::optional<InlineRender> img = (*r)(*cn, ctx);
    if (!img || img->image.isNull()) break;
    Custom c;
    c.node = std::move(*cn);
    c.is_block = false;
    c.image = img->image;
    c.baseline = img->baseline;
    c.rendered_scale = 1.0;
    c.base_px = role_px(u.role);
    d_.customs_.push_back(std::move(c));
    InlineObject obj;
    obj.lay_pos = u.lay.size();
    obj.custom = static_cast<int>(d_.customs_.size()) - 1;
    u.objects.push_back(obj);
    const std::string& t = d_.customs_.back().node.text;
    append_lay(QString(kObject), t, s, e - s, style_stack_.back());
    return;
  }
  // No extension: the formula's text in code style.
  QString lay = QString::fromUtf8(literal.data(), static_cast<qsizetype>(literal.size()));
  for (QChar& ch : lay)
    if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) ch = QLatin1Char(' ');
    else if (ch.unicode() == 0) ch = QChar(0xFFFD);
  append_lay(lay, literal, s, e - s, style_stack_.back() | kCode);
}

void Builder::run() {
  cmark_node* root = tree_.root();
  if (!root) return;
  // Footnote numbers follow the order of the definitions, which the parser
  // puts at the end of the document.
  {
    int num = 1;
    for (cmark_node* c = cmark_node_first_child(root); c; c = cmark_node_next(c))
      if (md::is_footnote_definition(c)) footnote_number_[c] = num++;
  }
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    bool enter = ev == CMARK_EVENT_ENTER;
    cmark_node_type t = cmark_node_get_type(n);

    // ---- inline content -------------------------------------------------
    if (cur_unit_ >= 0 && (t & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE) {
      std::uint16_t st = style_stack_.empty() ? 0 : style_stack_.back();
      if (md::is_math_inline(n)) {
        if (enter) inline_custom_or_code(n, md::math_literal(n));
        continue;
      }
      if (md::is_strikethrough(n)) {
        if (enter) style_stack_.push_back(st | kStrike);
        else if (style_stack_.size() > 1) style_stack_.pop_back();
        continue;
      }
      if (md::is_footnote_reference(n)) {
        if (!enter) continue;
        cmark_node* def = md::footnote_definition_of(n);
        auto f = def ? footnote_number_.find(def) : footnote_number_.end();
        std::string label = f != footnote_number_.end() ? std::to_string(f->second)
                                                        : std::string(md::footnote_label(n));
        std::size_t s = tree_.start_offset(n), e = tree_.end_offset(n);
        Unit& u = d_.units_[cur_unit_];
        int ls = u.lay.size();
        append_lay(QString::fromStdString(label), label, s, e - s, st | kSuper | kLink);
        LinkSpan span;
        span.start = ls;
        span.len = static_cast<int>(label.size());
        d_.units_[cur_unit_].links.push_back(span);
        if (def) footnote_links_.push_back({cur_unit_, d_.units_[cur_unit_].links.size() - 1, def});
        continue;
      }
      switch (t) {
        case CMARK_NODE_TEXT:
          if (enter) append(md::literal(n), tree_.start_offset(n), tree_.end_offset(n), st);
          break;
        case CMARK_NODE_CODE:
          if (enter) append(md::literal(n), tree_.start_offset(n), tree_.end_offset(n), st | kCode);
          break;
        case CMARK_NODE_HTML_INLINE:
          if (enter) append(md::literal(n), tree_.start_offset(n), tree_.end_offset(n), st | kMuted);
          break;
        case CMARK_NODE_SOFTBREAK:
          if (enter) {
            std::size_t s = tree_.start_offset(n), e = tree_.end_offset(n);
            append_lay(QStringLiteral(" "), " ", s, e - s, st);
          }
          break;
        case CMARK_NODE_LINEBREAK:
          if (enter) {
            std::size_t s = tree_.start_offset(n), e = tree_.end_offset(n);
            append_lay(QString(kLineSep), "\n", s, e - s, st);
          }
          break;
        case CMARK_NODE_EMPH:
          if (enter) style_stack_.push_back(st | kItalic);
          else if (style_stack_.size() > 1) style_stack_.pop_back();
          break;
        case CMARK_NODE_STRONG:
          if (enter) style_stack_.push_back(st | kBold);
          else if (style_stack_.size() > 1) style_stack_.pop_back();
          break;
        case CMARK_NODE_LINK:
          if (enter) {
            style_stack_.push_back(st | kLink);
            link_start_.push_back(d_.units_[cur_unit_].lay.size());
            const char* url = cmark_node_get_url(n);
            link_url_.push_back(url ? url : "");
          } else {
            if (style_stack_.size() > 1) style_stack_.pop_back();
            if (!link_start_.empty()) {
              Unit& u = d_.units_[cur_unit_];
              LinkSpan span;
              span.start = link_start_.back();
              span.len = u.lay.size() - span.start;
              span.url = std::move(link_url_.back());
              if (span.len > 0) u.links.push_back(std::move(span));
              link_start_.pop_back();
              link_url_.pop_back();
            }
          }
          break;
        case CMARK_NODE_IMAGE:
          // Images show their alternative text; nothing is loaded.
          if (enter) style_stack_.push_back(st | kItalic | kMuted);
          else if (style_stack_.size() > 1) style_stack_.pop_back();
          break;
        default:
          break;
      }
      continue;
    }

    // ---- blocks ---------------------------------------------------------
    if (md::is_math_block(n)) {
      if (enter) code_block(n, md::math_literal(n), "", false, true);
      continue;
    }
    if (md::is_table(n)) {
      if (enter) {
        Table tb;
        auto al = md::table_alignments(n);
        tb.cols = static_cast<int>(al.size());
        for (auto a : al)
          tb.align.push_back(a == md::Align::Center ? 1 : a == md::Align::Right ? 2 : 0);
        d_.tables_.push_back(std::move(tb));
        table_ = static_cast<int>(d_.tables_.size()) - 1;
        Block& b = new_block(BlockKind::Table, 1.0f);
        b.table = table_;
      } else {
        table_ = -1;
      }
      continue;
    }
    if (md::is_table_row(n)) {
      if (table_ < 0) continue;
      Table& tb = d_.tables_[table_];
      if (enter) {
        tb.rows.emplace_back();
        if (md::is_table_header_row(n)) tb.header_rows++;
        cell_in_row_ = 0;
      } else if (!d_.rendered_.empty() && d_.rendered_.back() == '\t') {
        d_.rendered_.back() = '\n';
      }
      continue;
    }
    if (md::is_table_cell(n)) {
      if (table_ < 0) continue;
      Table& tb = d_.tables_[table_];
      if (enter) {
        bool head = tb.rows.size() <= static_cast<std::size_t>(tb.header_rows);
        int ui = begin_unit(head ? Role::TableHead : Role::TableBody);
        d_.units_[ui].block = static_cast<int>(d_.blocks_.size()) - 1;
        int col = cell_in_row_++;
        d_.units_[ui].align = col < static_cast<int>(tb.align.size()) ? tb.align[col] : 0;
        tb.rows.back().push_back(ui);
      } else {
        end_unit('\t');
      }
      continue;
    }
    if (md::is_footnote_definition(n)) {
      if (enter) {
        if (!footnote_rule_) {
          footnote_rule_ = true;
          new_block(BlockKind::FootnoteRule, 2.0f);
        } else {
          note_gap_ = true;
        }
        Frame f;
        f.kind = Frame::Footnote;
        f.node = n;
        f.indent_em = cur_indent() + (level_ < kMaxVisualLevels ? 1.75f : 0.f);
        auto it2 = footnote_number_.find(n);
        Marker m;
        m.text = QString::number(it2 != footnote_number_.end() ? it2->second : 0) + QLatin1Char('.');
        m.indent_em = f.indent_em;
        pending_markers_.push_back(m);
        frames_.push_back(f);
        ++level_;
        ++footnote_depth_;
        footnote_block_[n] = static_cast<int>(d_.blocks_.size());
      } else {
        --footnote_depth_;
        if (!frames_.empty()) frames_.pop_back();
        --level_;
        pending_markers_.clear();
      }
      continue;
    }

    switch (t) {
      case CMARK_NODE_BLOCK_QUOTE:
        if (enter) {
          Frame f;
          f.kind = Frame::Quote;
          f.node = n;
          bool visible = level_ < kMaxVisualLevels;
          f.indent_em = cur_indent() + (visible ? 1.1f : 0.f);
          if (visible) {
            Container c;
            c.level = level_;
            c.indent_em = cur_indent();
            c.first_block = static_cast<int>(d_.blocks_.size());
            d_.containers_.push_back(c);
            f.container = static_cast<int>(d_.containers_.size()) - 1;
          }
          frames_.push_back(f);
          ++level_;
          ++quote_depth_;
        } else {
          --quote_depth_;
          if (!frames_.empty()) {
            if (frames_.back().container >= 0)
              d_.containers_[frames_.back().container].last_block = static_cast<int>(d_.blocks_.size()) - 1;
            frames_.pop_back();
          }
          --level_;
        }
        break;
      case CMARK_NODE_LIST:
        if (enter) {
          Frame f;
          f.kind = Frame::List;
          f.node = n;
          f.ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
          f.tight = cmark_node_get_list_tight(n) != 0;
          f.number = cmark_node_get_list_start(n);
          int depth = 0;
          for (const Frame& g : frames_)
            if (g.kind == Frame::List) ++depth;
          f.depth = depth;
          f.indent_em = cur_indent();
          f.open_gap = !in_tight_item();
          frames_.push_back(f);
        } else {
          if (!frames_.empty()) frames_.pop_back();
          pending_markers_.clear();
        }
        break;
      case CMARK_NODE_ITEM:
        if (enter) {
          Frame* list = frames_.empty() ? nullptr : &frames_.back();
          Frame f;
          f.kind = Frame::Item;
          f.node = n;
          bool visible = level_ < kMaxVisualLevels;
          f.indent_em = cur_indent() + (visible ? 1.75f : 0.f);
          Marker m;
          m.indent_em = f.indent_em;
          if (md::is_task_item(n)) {
            m.kind = md::task_checked(n) ? 2 : 1;
          } else if (list && list->kind == Frame::List && list->ordered) {
            m.text = QString::number(list->number) +
                     (cmark_node_get_list_delim(list->node) == CMARK_PAREN_DELIM ? QLatin1Char(')')
                                                                                : QLatin1Char('.'));
          } else {
            static const QString bullets[3] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"),
                                               QStringLiteral("\u25AA")};
            m.text = bullets[list ? list->depth % 3 : 0];
          }
          if (list && list->kind == Frame::List) {
            list->number++;
            if (list->first_item && list->open_gap) keep_gap_ = true;
            list->first_item = false;
          }
          if (visible && pending_markers_.size() < kMaxVisualLevels) pending_markers_.push_back(m);
          frames_.push_back(f);
          ++level_;
        } else {
          if (!pending_markers_.empty()) {
            // An empty item still shows its marker.
            Block& b = new_block(BlockKind::Text, 0.3f);
            int bi = static_cast<int>(d_.blocks_.size()) - 1;
            int ui = begin_unit(Role::Body);
            b.unit = ui;
            d_.units_[ui].block = bi;
            end_unit();
          }
          if (!frames_.empty()) frames_.pop_back();
          --level_;
        }
        break;
      case CMARK_NODE_PARAGRAPH:
      case CMARK_NODE_HEADING:
        if (enter) {
          Role role = Role::Body;
          float before = 0.9f;
          if (t == CMARK_NODE_HEADING) {
            int lv = std::clamp(cmark_node_get_heading_level(n), 1, 6);
            role = static_cast<Role>(static_cast<int>(Role::H1) + lv - 1);
            before = lv <= 2 ? 1.6f : 1.3f;
          }
          Block& b = new_block(BlockKind::Text, before);
          int bi = static_cast<int>(d_.blocks_.size()) - 1;
          int ui = begin_unit(role);
          b.unit = ui;
          d_.units_[ui].block = bi;
        } else {
          end_unit();
          if (t == CMARK_NODE_HEADING) after_heading_ = true;
        }
        break;
      case CMARK_NODE_CODE_BLOCK:
        if (enter) {
          std::string_view lang = md::code_language(n);
          code_block(n, md::literal(n), lang, md::is_fenced_code(n), false);
        }
        break;
      case CMARK_NODE_HTML_BLOCK:
        if (enter) {
          // Raw HTML is shown as its text.
          Block& b = new_block(BlockKind::Text, 0.9f);
          int bi = static_cast<int>(d_.blocks_.size()) - 1;
          int ui = begin_unit(Role::Html);
          b.unit = ui;
          d_.units_[ui].block = bi;
          std::string_view lit = md::literal(n);
          if (!lit.empty() && lit.back() == '\n') lit.remove_suffix(1);
          append(lit, tree_.start_offset(n), tree_.end_offset(n), kMuted);
          end_unit();
        }
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        if (enter) new_block(BlockKind::Rule, 1.2f);
        break;
      default:
        break;
    }
  }
  cmark_iter_free(it);
  if (cur_unit_ >= 0) end_unit();
  for (Container& c : d_.containers_)
    if (c.last_block < c.first_block) c.last_block = c.first_block - 1;
  // Footnote reference jumps.
  for (const FootLink& fl : footnote_links_) {
    auto f = footnote_block_.find(fl.def);
    if (f != footnote_block_.end()) d_.units_[fl.unit].links[fl.link].footnote = f->second;
  }
  // Source index.
  for (std::size_t ui = 0; ui < d_.units_.size(); ++ui) {
    const Unit& u = d_.units_[ui];
    for (std::size_t pi = 0; pi < u.pieces.size(); ++pi)
      d_.by_source_.push_back({u.pieces[pi].src_start, static_cast<int>(ui), static_cast<int>(pi)});
  }
  std::stable_sort(d_.by_source_.begin(), d_.by_source_.end(),
                   [](const Document::SrcRef& a, const Document::SrcRef& b) { return a.src < b.src; });
}

std::unique_ptr<Document> Document::build(std::string_view text, const MarkdownOptions& options,
                                          const MarkdownColors& colors) {
  auto d = std::make_unique<Document>();
  Builder b(text, options, colors, *d);
  b.run();
  return d;
}

}  // namespace inkleaf::kit::mdv
