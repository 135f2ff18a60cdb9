// A small, bounded syntax highlighter for code blocks: comments, strings,
// numbers and keywords of common languages.  It only colours; the text and
// every offset stay as they are.
#include "widgets/markdown_view/md_document.h"

#include <algorithm>
#include <array>
#include <string>

namespace inkleaf::kit::mdv {

namespace {

struct Lang {
  const char* const* names;
  const char* line_comment;   // null: none
  const char* line_comment2;  // a second form, or null
  bool block_comment;         // /* ... */
  bool backtick_strings;
  bool hash_comment_only_at_word_start;
  const char* keywords;  // space separated
};

constexpr const char* kCNames[] = {"c", "h", "cpp", "c++", "cc", "cxx", "hpp", "hh", "objc", nullptr};
constexpr const char* kJavaNames[] = {"java", "kotlin", "kt", "cs", "csharp", "c#", "swift", "scala", "dart", nullptr};
constexpr const char* kJsNames[] = {"js", "javascript", "jsx", "ts", "typescript", "tsx", "mjs", "cjs", nullptr};
constexpr const char* kRustNames[] = {"rust", "rs", nullptr};
constexpr const char* kGoNames[] = {"go", "golang", nullptr};
constexpr const char* kPyNames[] = {"python", "py", "python3", nullptr};
constexpr const char* kShNames[] = {"sh", "bash", "shell", "zsh", "console", "shellscript", nullptr};
constexpr const char* kRubyNames[] = {"ruby", "rb", nullptr};
constexpr const char* kYamlNames[] = {"yaml", "yml", "toml", "ini", "conf", nullptr};
constexpr const char* kJsonNames[] = {"json", "jsonc", "json5", nullptr};
constexpr const char* kSqlNames[] = {"sql", "mysql", "postgresql", "sqlite", nullptr};
constexpr const char* kLuaNames[] = {"lua", nullptr};
constexpr const char* kPhpNames[] = {"php", nullptr};
constexpr const char* kCmakeNames[] = {"cmake", "make", "makefile", nullptr};

const Lang kLangs[] = {
    {kCNames, "//", nullptr, true, false, false,
     "auto break case char class const constexpr continue default delete do double else enum explicit extern "
     "false float for friend goto if inline int long namespace new noexcept nullptr operator private protected "
     "public register return short signed sizeof static struct switch template this throw true try typedef "
     "typename union unsigned using virtual void volatile while bool override final include define ifdef ifndef "
     "endif pragma co_await co_return co_yield concept requires decltype static_cast reinterpret_cast const_cast "
     "dynamic_cast std size_t"},
    {kJavaNames, "//", nullptr, true, false, false,
     "abstract boolean break byte case catch char class const continue default do double else enum extends "
     "final finally float for if implements import instanceof int interface long native new null package "
     "private protected public return short static super switch synchronized this throw throws try void "
     "volatile while true false var val fun let func struct override internal namespace using async await in "
     "is as when object init guard"},
    {kJsNames, "//", nullptr, true, true, false,
     "async await break case catch class const continue debugger default delete do else export extends false "
     "finally for from function if import in instanceof let new null of return static super switch this throw "
     "true try typeof undefined var void while with yield interface type enum implements readonly public "
     "private protected as any number string boolean"},
    {kRustNames, "//", nullptr, true, false, false,
     "as async await break const continue crate dyn else enum extern false fn for if impl in let loop match mod "
     "move mut pub ref return self Self static struct super trait true type unsafe use where while Some None Ok "
     "Err String Vec Option Result Box i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char "
     "str"},
    {kGoNames, "//", nullptr, true, true, false,
     "break case chan const continue default defer else fallthrough for func go goto if import interface map "
     "package range return select struct switch type var true false nil int int64 int32 string bool byte "
     "error float64 rune uint"},
    {kPyNames, "#", nullptr, false, false, false,
     "and as assert async await break class continue def del elif else except False finally for from global if "
     "import in is lambda None nonlocal not or pass raise return True try while with yield self print len "
     "range"},
    {kShNames, "#", nullptr, false, true, true,
     "if then else elif fi for while until do done case esac function in return export local readonly echo cd "
     "set unset source exit sudo"},
    {kRubyNames, "#", nullptr, false, false, false,
     "alias and begin break case class def defined do else elsif end ensure false for if in module next nil "
     "not or redo rescue retry return self super then true undef unless until when while yield require puts"},
    {kYamlNames, "#", nullptr, false, false, true, "true false null yes no on off"},
    {kJsonNames, "//", nullptr, true, false, false, "true false null"},
    {kSqlNames, "--", nullptr, true, false, false,
     "select from where insert into values update set delete create table drop alter index primary key "
     "foreign references join left right inner outer on group by order having limit offset and or not null "
     "as distinct union all case when then else end is in like between exists default unique SELECT FROM "
     "WHERE INSERT INTO VALUES UPDATE SET DELETE CREATE TABLE DROP ALTER INDEX PRIMARY KEY FOREIGN REFERENCES "
     "JOIN LEFT RIGHT INNER OUTER ON GROUP BY ORDER HAVING LIMIT OFFSET AND OR NOT NULL AS DISTINCT UNION ALL "
     "CASE WHEN THEN ELSE END IS IN LIKE BETWEEN EXISTS DEFAULT UNIQUE"},
    {kLuaNames, "--", nullptr, false, false, false,
     "and break do else elseif end false for function goto if in local nil not or repeat return then true "
     "until while"},
    {kPhpNames, "//", "#", true, false, false,
     "abstract and array as break case catch class clone const continue declare default do echo else elseif "
     "empty extends final finally fn for foreach function global if implements include instanceof interface "
     "isset list namespace new or print private protected public require return static switch throw trait try "
     "unset use var while true false null"},
    {kCmakeNames, "#", nullptr, false, false, true,
     "if else elseif endif foreach endforeach function endfunction macro endmacro set add_executable "
     "add_library target_link_libraries include find_package option project"},
};

const Lang* find_lang(std::string_view lang) {
  std::string l(lang.substr(0, 32));
  for (char& ch : l)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  for (const Lang& g : kLangs)
    for (const char* const* n = g.names; *n; ++n)
      if (l == *n) return &g;
  return nullptr;
}

bool ident_start(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$'); }
bool ident_char(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

bool starts_with(const QString& s, int i, const char* w) {
  for (int k = 0; w[k]; ++k)
    if (i + k >= s.size() || s[i + k] != QLatin1Char(w[k])) return false;
  return true;
}

bool is_line_end(QChar c) { return c == QChar(0x2028) || c == QLatin1Char('\n'); }

}  // namespace

void highlight_code(const QString& text, std::string_view lang, std::vector<Run>& runs) {
  const Lang* g = find_lang(lang);
  if (!g || text.size() > 200'000) return;
  // Keyword sets, made once.
  static const std::vector<std::vector<QString>> sets = [] {
    std::vector<std::vector<QString>> out;
    for (const Lang& l : kLangs) {
      std::vector<QString> kw;
      for (const QString& w : QString::fromLatin1(l.keywords).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        kw.push_back(w);
      std::sort(kw.begin(), kw.end());
      out.push_back(std::move(kw));
    }
    return out;
  }();
  const std::vector<QString>& kw = sets[static_cast<std::size_t>(g - kLangs)];
  std::vector<Run> out;
  auto add = [&](int s, int e, std::uint16_t style) {
    if (e > s) out.push_back({s, e - s, style});
  };
  const bool python = g == find_lang("python"), rust = g == find_lang("rust");
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n) {
    QChar c = text[i];
    bool word_start = i == 0 || text[i - 1].isSpace() || is_line_end(text[i - 1]);
    // Line comments.
    bool line_comment = false;
    for (const char* lc : {g->line_comment, g->line_comment2}) {
      if (!lc || !starts_with(text, i, lc)) continue;
      if (lc[0] == '#' && g->hash_comment_only_at_word_start && !word_start) continue;
      line_comment = true;
    }
    if (line_comment) {
      int e = i;
      while (e < n && !is_line_end(text[e])) ++e;
      add(i, e, kSynComment);
      i = e;
      continue;
    }
    if (g->block_comment && starts_with(text, i, "/*")) {
      int e = text.indexOf(QStringLiteral("*/"), i + 2);
      e = e < 0 ? n : e + 2;
      add(i, e, kSynComment);
      i = e;
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'') || (c == QLatin1Char('`') && g->backtick_strings)) {
      // Python triple quotes run over lines; other strings end at the line.
      bool triple = python && i + 2 < n && text[i + 1] == c && text[i + 2] == c;
      int e = i + (triple ? 3 : 1);
      while (e < n) {
        if (text[e] == QLatin1Char('\\')) {
          e += 2;
          continue;
        }
        if (triple) {
          if (text[e] == c && e + 2 < n && text[e + 1] == c && text[e + 2] == c) {
            e += 3;
            break;
          }
        } else {
          if (text[e] == c) {
            ++e;
            break;
          }
          if (is_line_end(text[e]) && c != QLatin1Char('`')) break;
        }
        ++e;
      }
      e = std::min(e, n);
      // A lone apostrophe in prose-like text (Rust lifetimes, shell words)
      // does not start a string running to the end of the line.
      if (c == QLatin1Char('\'') && (e >= n || text[e - 1] != c) && rust) {
        ++i;
        continue;
      }
      add(i, e, kSynString);
      i = e;
      continue;
    }
    if (c.isDigit() && (i == 0 || !ident_char(text[i - 1]))) {
      int e = i + 1;
      while (e < n && (text[e].isLetterOrNumber() || text[e] == QLatin1Char('.') || text[e] == QLatin1Char('_')))
        ++e;
      add(i, e, kSynNumber);
      i = e;
      continue;
    }
    if (ident_start(c)) {
      int e = i + 1;
      while (e < n && ident_char(text[e])) ++e;
      if (e - i <= 24) {
        QString w = text.mid(i, e - i);
        if (std::binary_search(kw.begin(), kw.end(), w)) add(i, e, kSynKeyword);
      }
      i = e;
      continue;
    }
    ++i;
  }
  if (out.empty()) return;
  runs = std::move(out);
}

}  // namespace inkleaf::kit::mdv
