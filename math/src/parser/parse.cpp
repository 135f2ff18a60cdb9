// The parse entry and the frame machine: the driver, the general frames
// (Sequence, Group, Argument, Item, Atom, ParenGroup), the Scripts frame
// and text arguments. Commands and environments are in commands.cpp.
#include "parser/parse.h"

#include <algorithm>
#include <utility>

#include "parser/frames.h"
#include "parser/preproc.h"
#include "parser/readers.h"
#include "parser/rewrites.h"
#include "parser/text.h"
#include "symbols/superscript.h"

namespace inkleaf::math {

// ---------------------------------------------------------------------------
// Colours and state.

ParseColors::ParseColors() : base_(&named_colors()) {}

std::optional<Color> ParseColors::find(std::string_view name) const {
  if (auto it = defined_.find(name); it != defined_.end()) return it->second;
  if (auto it = base_->find(name); it != base_->end()) return it->second;
  return std::nullopt;
}

NamedColors ParseColors::to_map() const {
  NamedColors m = *base_;
  for (const auto& [k, v] : defined_) m[k] = v;
  return m;
}

ParseState::ParseState(std::vector<Token> toks, ParseColors* c, std::uint64_t limit)
    : tokens(std::move(toks)), colours(c), max_depth(limit) {
  scan.reset(&tokens);
}

Node single_or_row(std::vector<Node> nodes) {
  if (nodes.size() == 1) return std::move(nodes.front());
  return Node::row(std::move(nodes));
}

// ---------------------------------------------------------------------------
// Frames.

ParseFrame ParseFrame::sequence(ListEnds ends) {
  ParseFrame f;
  f.kind = FrameKind::Sequence;
  SequenceState s;
  s.ends = ends;
  f.data = std::move(s);
  return f;
}

ParseFrame ParseFrame::small(FrameKind k, std::uint8_t s) {
  ParseFrame f;
  f.kind = k;
  f.state = s;
  return f;
}

ParseFrame ParseFrame::paren_group() {
  ParseFrame f;
  f.kind = FrameKind::ParenGroup;
  f.data = ParenGroupState{};
  return f;
}

ParseFrame ParseFrame::scripts(Node base) {
  ParseFrame f;
  f.kind = FrameKind::Scripts;
  ScriptsState s;
  s.base = box(std::move(base));
  f.data = std::move(s);
  return f;
}

ParseFrame ParseFrame::command(CommandState s) {
  ParseFrame f;
  f.kind = FrameKind::Command;
  f.data = std::make_unique<CommandState>(std::move(s));
  return f;
}

ParseError internal_error(std::string_view what) {
  return ParseError::malformed("internal: " + std::string(what));
}

Result<Node, ParseError> take_child(ChildSlot& slot) {
  if (!slot) return internal_error("missing child value");
  Node n = std::move(*slot);
  slot.reset();
  return n;
}

FrameResult push_argument() { return FrameResult::push(ParseFrame::small(FrameKind::Argument, 0), true); }
FrameResult push_atom() { return FrameResult::push(ParseFrame::small(FrameKind::Atom, 0), false); }

namespace {

ListEnds brace_end() {
  ListEnds e;
  e.brace = true;
  return e;
}

// Whether t starts a script of the item before it: ^, _, an apostrophe or
// a superscript character.
bool starts_script(const Token* t) {
  if (!t) return false;
  if (t->kind == TokenKind::Superscript || t->kind == TokenKind::Subscript) return true;
  return t->kind == TokenKind::Char && (t->ch == U'\'' || is_superscript_char(t->ch));
}

// Whether t is read after a nucleus: a script or a limits switch.
bool follows_nucleus(const Token* t) {
  return starts_script(t) ||
         (t && t->kind == TokenKind::Command && (t->text == "limits" || t->text == "nolimits"));
}

// The common item, a lone character with nothing after it that belongs to
// it, parsed without frames. Gives the same node the Item, Atom and
// Scripts frames would; anything else is left to them.
std::optional<Node> simple_item(ParseState& st) {
  const Token& t = st.tokens[st.position];
  if (t.kind != TokenKind::Char) return std::nullopt;
  const char32_t c = t.ch;
  if (c == U'(' || c == U'\'' || c == 0x221A || is_superscript_char(c)) return std::nullopt;
  const std::size_t after = st.position + 1;
  st.position = after;
  if (follows_nucleus(st.peek_significant())) {
    st.position = after - 1;
    return std::nullopt;
  }
  if (c == 0x2212) return Node::atom(U'-', AtomClass::Bin);
  return Node::atom(c, atom_class_of(c));
}

// --- Sequence ---------------------------------------------------------------

FrameResult parse_sequence_frame(ParseState& st, SequenceState& s, ChildSlot& slot) {
  switch (s.step) {
    case SequenceState::Step::Scan: {
      st.skip_spaces();
      if (st.at_end() || ends_list(s.ends, st.tokens[st.position]))
        return FrameResult::of_value(single_or_row(std::move(s.items)));
      const Token& t = st.tokens[st.position];
      if (t.kind == TokenKind::MathShift || t.kind == TokenKind::DisplayMathShift)
        return fail("unexpected math shift");
      if (t.is_command("definecolor")) {
        ++st.position;
        auto r = parse_definecolor(st);
        if (!r) return FrameResult::fail(std::move(r).error());
        return FrameResult::again();
      }
      if (t.is_command("color")) {
        ++st.position;
        auto c = read_color_argument(st);
        if (!c) return FrameResult::fail(std::move(c).error());
        s.colour_pending = true;
        s.colour = *c;
        s.step = SequenceState::Step::AwaitColoured;
        return FrameResult::push(ParseFrame::sequence(s.ends), true);
      }
      st.list_ends = s.ends;
      if (auto atom = simple_item(st)) {
        s.items.push_back(std::move(*atom));
        return FrameResult::again();
      }
      s.step = SequenceState::Step::AwaitItem;
      return FrameResult::push(ParseFrame::small(FrameKind::Item, 0), false);
    }
    case SequenceState::Step::AwaitItem: {
      INKLEAF_TAKE_CHILD(item);
      s.items.push_back(std::move(item));
      s.step = SequenceState::Step::Scan;
      return FrameResult::again();
    }
    case SequenceState::Step::AwaitColoured: {
      INKLEAF_TAKE_CHILD(rest);
      if (!s.colour_pending) return FrameResult::fail(internal_error("color"));
      s.colour_pending = false;
      s.items.push_back(Node(Node::Color{box(std::move(rest)), s.colour}));
      return FrameResult::of_value(single_or_row(std::move(s.items)));
    }
  }
  return FrameResult::fail(internal_error("sequence step"));
}

// --- Group ------------------------------------------------------------------

FrameResult parse_group_frame(ParseState& st, std::uint8_t& state, ChildSlot& slot) {
  if (state <= 1) {
    auto t = next_token(st);
    if (!t || t->kind != TokenKind::BeginGroup) return fail("expected '{'");
    bool counted = state == 0;
    state = 2;
    return FrameResult::push(ParseFrame::sequence(brace_end()), counted);
  }
  auto t = next_token(st);
  if (!t || t->kind != TokenKind::EndGroup) return fail("unmatched '{'");
  INKLEAF_TAKE_CHILD(body);
  return FrameResult::of_value(std::move(body));
}

// --- Argument ---------------------------------------------------------------

FrameResult parse_argument_frame(ParseState& st, std::uint8_t& state, ChildSlot& slot) {
  if (state == 0) {
    const Token* t = st.peek_significant();
    if (!t) return fail("missing argument");
    state = 1;
    if (t->kind == TokenKind::BeginGroup)
      return FrameResult::push(ParseFrame::small(FrameKind::Group, 1), false);
    if (t->is_char(U'(')) return FrameResult::push(ParseFrame::paren_group(), false);
    return FrameResult::push(ParseFrame::small(FrameKind::Atom, 0), false);
  }
  INKLEAF_TAKE_CHILD(arg);
  return FrameResult::of_value(std::move(arg));
}

// --- Item -------------------------------------------------------------------

FrameResult parse_item_frame(ParseState& st, std::uint8_t& state, ChildSlot& slot) {
  switch (state) {
    case 0: {
      const Token* t = st.peek_significant();
      state = 1;
      if (t && t->is_char(U'(') && st.scan.paren_group_is_scripted(st.position, st.list_ends))
        return FrameResult::push(ParseFrame::paren_group(), true);
      return FrameResult::push(ParseFrame::small(FrameKind::Atom, 0), false);
    }
    case 1: {
      INKLEAF_TAKE_CHILD(nucleus);
      std::optional<bool> limits;
      for (;;) {
        const Token* t = st.peek_significant();
        if (t && t->is_command("limits")) {
          limits = true;
        } else if (t && t->is_command("nolimits")) {
          limits = false;
        } else {
          break;
        }
        ++st.position;
      }
      if (limits)
        if (auto* op = nucleus.get_if<Node::OpName>()) op->limits = *limits;
      // Without scripts the Scripts frame would return the nucleus as it is.
      if (!starts_script(st.peek_significant())) return FrameResult::of_value(std::move(nucleus));
      state = 2;
      return FrameResult::push(ParseFrame::scripts(std::move(nucleus)), false);
    }
    default: {
      INKLEAF_TAKE_CHILD(scripted);
      return FrameResult::of_value(std::move(scripted));
    }
  }
}

// --- Atom -------------------------------------------------------------------

FrameResult parse_atom_frame(ParseState& st, std::uint8_t& state, ChildSlot& slot) {
  if (state != 0) {
    INKLEAF_TAKE_CHILD(atom);
    return FrameResult::of_value(std::move(atom));
  }
  const Token* tp = st.peek_significant();
  if (!tp) return fail("unexpected end of input");
  const Token t = *tp;
  switch (t.kind) {
    case TokenKind::BeginGroup:
      state = 1;
      return FrameResult::push(ParseFrame::small(FrameKind::Group, 0), false);
    case TokenKind::Superscript:
    case TokenKind::Subscript:
      return fail("script has no base");
    case TokenKind::Command: {
      ++st.position;
      CommandOutcome out = parse_command(st, t.text);
      switch (out.kind) {
        case CommandOutcome::Kind::Node: return FrameResult::of_value(std::move(out.node));
        case CommandOutcome::Kind::Error: return FrameResult::fail(std::move(out.error));
        case CommandOutcome::Kind::State:
          state = 1;
          return FrameResult::push(ParseFrame::command(std::move(*out.state)), false);
      }
      return FrameResult::fail(internal_error("command outcome"));
    }
    case TokenKind::Char: {
      if (t.ch == U'\'' || is_superscript_char(t.ch)) return fail("script has no base");
      ++st.position;
      if (t.ch == 0x2212) return FrameResult::of_value(Node::atom(U'-', AtomClass::Bin));
      if (t.ch == 0x221A) {
        state = 1;
        cmd::Sqrt s;
        s.step = 2;
        return FrameResult::push(ParseFrame::command(CommandState(std::move(s))), false);
      }
      return FrameResult::of_value(Node::atom(t.ch, atom_class_of(t.ch)));
    }
    default:
      return fail("unexpected token " + token_display(t));
  }
}

// --- ParenGroup -------------------------------------------------------------

FrameResult parse_paren_group_frame(ParseState& st, ParenGroupState& s, ChildSlot& slot) {
  if (!s.opened) {
    auto t = next_token(st);
    if (!t || !t->is_char(U'(')) return fail("expected '('");
    s.items.push_back(Node::atom(U'(', AtomClass::Open));
    s.depth = 1;
    s.opened = true;
    return FrameResult::again();
  }
  if (s.awaiting) {
    INKLEAF_TAKE_CHILD(item);
    s.items.push_back(std::move(item));
    s.awaiting = false;
    return FrameResult::again();
  }
  const Token* t = st.peek_significant();
  if (!t) return fail("unmatched '('");
  if (t->is_char(U'(') && !st.scan.paren_group_is_scripted(st.position, st.list_ends)) {
    ++st.position;
    s.items.push_back(Node::atom(U'(', AtomClass::Open));
    ++s.depth;
    return FrameResult::again();
  }
  if (t->is_char(U')')) {
    ++st.position;
    s.items.push_back(Node::atom(U')', AtomClass::Close));
    if (--s.depth > 0) return FrameResult::again();
    return FrameResult::of_value(Node::row(std::move(s.items)));
  }
  s.awaiting = true;
  return FrameResult::push(ParseFrame::small(FrameKind::Item, 0), false);
}

// --- Scripts ----------------------------------------------------------------

Node prime_atom() { return Node::atom(0x2032, AtomClass::Ord); }

Result<Node, ParseError> take_script_base(ScriptsState& s) {
  if (!s.base) return internal_error("script nucleus");
  Node b = std::move(*s.base);
  s.base.reset();
  return b;
}

Node append_to_row(Node row, Node extra, bool join) {
  if (join)
    if (auto* r = row.get_if<Node::Row>()) {
      r->children.push_back(std::move(extra));
      return row;
    }
  return make_row(std::move(row), std::move(extra));
}

Result<Node, ParseError> read_superscript_run(ParseState& st) {
  st.skip_spaces();
  std::vector<Node> atoms;
  while (!st.at_end()) {
    const Token& t = st.tokens[st.position];
    if (t.kind != TokenKind::Char || !is_superscript_char(t.ch)) break;
    ++st.position;
    if (t.ch == 0x207B)
      atoms.push_back(Node::atom(U'-', AtomClass::Bin));
    else
      atoms.push_back(Node::atom(superscript_base(t.ch), AtomClass::Ord));
  }
  if (atoms.empty()) return internal_error("superscript run");
  return single_or_row(std::move(atoms));
}

// Wraps the scripts gathered so far (the primes) around the base.
Status<ParseError> attach_primes(ScriptsState& s) {
  auto b = take_script_base(s);
  if (!b) return std::move(b).error();
  s.base = box(attach_scripts(std::move(b).value(), std::move(s.sub), std::move(s.sup)));
  s.sub.reset();
  s.sup.reset();
  s.primes_only = false;
  return Ok{};
}

FrameResult parse_scripts_frame(ParseState& st, ScriptsState& s, ChildSlot& slot) {
  switch (s.step) {
    case ScriptsState::Step::AwaitSub: {
      INKLEAF_TAKE_CHILD(sub);
      s.sub = box(std::move(sub));
      s.step = ScriptsState::Step::Scan;
      return FrameResult::again();
    }
    case ScriptsState::Step::AwaitSup: {
      INKLEAF_TAKE_CHILD(sup);
      s.sup = box(std::move(sup));
      s.step = ScriptsState::Step::Scan;
      return FrameResult::again();
    }
    case ScriptsState::Step::Scan:
      break;
  }
  const Token* t = st.peek_significant();
  if (t && t->kind == TokenKind::Superscript) {
    ++st.position;
    if (s.primes_only) {
      if (auto r = attach_primes(s); !r) return FrameResult::fail(std::move(r).error());
    } else if (s.sup) {
      return fail("double superscript");
    }
    s.step = ScriptsState::Step::AwaitSup;
    return push_argument();
  }
  if (t && t->kind == TokenKind::Subscript) {
    ++st.position;
    if (s.sub) return fail("double subscript");
    s.step = ScriptsState::Step::AwaitSub;
    return push_argument();
  }
  if (t && t->is_char(U'\'')) {
    ++st.position;
    if (s.sup)
      s.sup = box(append_to_row(std::move(*s.sup), prime_atom(), s.primes_only));
    else
      s.sup = box(prime_atom());
    s.primes_only = true;
    return FrameResult::again();
  }
  if (t && t->kind == TokenKind::Char && is_superscript_char(t->ch)) {
    auto run = read_superscript_run(st);
    if (!run) return FrameResult::fail(std::move(run).error());
    if (s.primes_only) {
      if (auto r = attach_primes(s); !r) return FrameResult::fail(std::move(r).error());
    } else if (s.sup) {
      return fail("double superscript");
    }
    s.sup = box(std::move(run).value());
    return FrameResult::again();
  }
  auto b = take_script_base(s);
  if (!b) return FrameResult::fail(std::move(b).error());
  return FrameResult::of_value(attach_scripts(std::move(b).value(), std::move(s.sub), std::move(s.sup)));
}

// --- Stack ------------------------------------------------------------------

FrameResult dispatch_parse_frame(ParseState& st, ParseFrame& f, ChildSlot& slot) {
  switch (f.kind) {
    case FrameKind::Sequence: return parse_sequence_frame(st, std::get<SequenceState>(f.data), slot);
    case FrameKind::Group: return parse_group_frame(st, f.state, slot);
    case FrameKind::Argument: return parse_argument_frame(st, f.state, slot);
    case FrameKind::Item: return parse_item_frame(st, f.state, slot);
    case FrameKind::Atom: return parse_atom_frame(st, f.state, slot);
    case FrameKind::ParenGroup: return parse_paren_group_frame(st, std::get<ParenGroupState>(f.data), slot);
    case FrameKind::Scripts: return parse_scripts_frame(st, std::get<ScriptsState>(f.data), slot);
    case FrameKind::Command:
      return complete_command(st, *std::get<std::unique_ptr<CommandState>>(f.data), slot);
  }
  return FrameResult::fail(internal_error("frame kind"));
}

Status<ParseError> push_parse_frame(std::vector<ParseFrame>& stack, ParseState& st, ParseFrame f,
                                    bool counted) {
  if (counted) {
    if (st.depth >= st.max_depth)
      return ParseError::malformed("input nests deeper than " + std::to_string(st.max_depth) + " levels");
    ++st.depth;
  }
  f.counts_depth = counted;
  stack.push_back(std::move(f));
  return Ok{};
}

Result<Node, ParseError> parse_frame_loop(ParseState& st, std::vector<ParseFrame>& stack) {
  ChildSlot slot;
  for (;;) {
    if (stack.empty()) return internal_error("empty parse stack");
    // The top frame runs in place: it stays on the stack for Push and
    // Again and leaves it for Value and errors.
    FrameResult r = dispatch_parse_frame(st, stack.back(), slot);
    switch (r.kind) {
      case FrameResult::Kind::Error:
        return std::move(r.error);
      case FrameResult::Kind::Push:
        if (auto p = push_parse_frame(stack, st, std::move(*r.frame), r.counted); !p)
          return std::move(p).error();
        slot.reset();
        break;
      case FrameResult::Kind::Again:
        break;
      case FrameResult::Kind::Value:
        if (stack.back().counts_depth) --st.depth;
        stack.pop_back();
        if (stack.empty()) return std::move(*r.value);
        slot = std::move(r.value);
        break;
    }
  }
}

}  // namespace

Result<Node, ParseError> run_parse_stack(ParseState& st) {
  std::vector<ParseFrame> stack;
  stack.reserve(16);
  if (auto p = push_parse_frame(stack, st, ParseFrame::sequence(ListEnds{}), true); !p)
    return std::move(p).error();
  return parse_frame_loop(st, stack);
}

// ---------------------------------------------------------------------------
// Text arguments.

Result<Node, ParseError> parse_nested_math(ParseState& outer, std::string_view text,
                                           std::uint64_t budget) {
  auto lexed = lex_formula(text);
  if (!lexed) return std::move(lexed).error();
  ParseState inner(map_font_commands(std::move(lexed).value()), outer.colours, outer.max_depth);
  inner.depth = outer.max_depth > budget ? outer.max_depth - budget : 0;
  inner.text_math_depth = budget;
  auto node = run_parse_stack(inner);
  if (!node) return node;
  inner.skip_spaces();
  if (!inner.at_end())
    return ParseError::malformed("unexpected leftover token " + token_display(*inner.peek()));
  return node;
}

Result<std::vector<TextPiece>, ParseError> parse_text_argument(ParseState& st) {
  auto t = next_token(st);
  if (!t || t->kind != TokenKind::Text) return ParseError::malformed("expected '{'");
  const std::uint64_t remaining = st.depth < st.max_depth ? st.max_depth - st.depth : 0;
  const std::uint64_t budget = std::min(remaining, st.text_math_depth);
  const bool at_limit = st.text_math_depth >= remaining;
  const std::uint64_t max_depth = st.max_depth;
  TextNestError nest_error = [at_limit, max_depth] {
    if (at_limit)
      return ParseError::malformed("input nests deeper than " + std::to_string(max_depth) + " levels");
    return ParseError::malformed("text nests deeper than 32 levels");
  };
  TextMathParser parse_math = [&st](std::string_view math, std::uint64_t b) {
    return parse_nested_math(st, math, b);
  };
  return text_mode_scan(t->text, budget, nest_error, parse_math);
}

// ---------------------------------------------------------------------------
// The entry.

Result<std::vector<Token>, ParseError> prepare_formula_tokens(std::string_view text) {
  std::string_view trimmed = trim_formula(text);
  if (trimmed.empty()) return ParseError::malformed("empty input");
  if (trimmed.size() > kMaxFormulaBytes) return ParseError::malformed("formula too long");
  auto lexed = lex_formula(trimmed);
  if (!lexed) return std::move(lexed).error();
  std::vector<Token> toks = map_font_commands(std::move(lexed).value());

  std::size_t b = 0;
  std::size_t e = toks.size();
  auto trim_spaces = [&] {
    while (b < e && toks[b].kind == TokenKind::Space) ++b;
    while (e > b && toks[e - 1].kind == TokenKind::Space) --e;
  };
  trim_spaces();
  if (e - b >= 2) {
    const Token& first = toks[b];
    const Token& last = toks[e - 1];
    bool strip = true;
    bool matched = false;
    if (first.is_command("(")) {
      matched = last.is_command(")");
    } else if (first.is_command("[")) {
      matched = last.is_command("]");
    } else if (first.kind == TokenKind::MathShift || first.kind == TokenKind::DisplayMathShift) {
      matched = last.kind == first.kind;
    } else {
      strip = false;
    }
    if (strip) {
      if (!matched) return ParseError::malformed("unmatched math delimiter");
      ++b;
      --e;
      trim_spaces();
    }
  }
  if (b == 0 && e == toks.size()) return toks;
  return std::vector<Token>(toks.begin() + static_cast<std::ptrdiff_t>(b),
                            toks.begin() + static_cast<std::ptrdiff_t>(e));
}

Result<ParsedFormula, MathError> math_parse_driver(std::string_view text, const ParseOptions& options) {
  auto toks = prepare_formula_tokens(text);
  if (!toks) return MathError(std::move(toks).error());
  ParseColors colours;
  ParseState st(std::move(toks).value(), &colours, options.max_depth);
  auto node = run_parse_stack(st);
  if (!node) return MathError(std::move(node).error());
  st.skip_spaces();
  if (!st.at_end())
    return MathError(ParseError::malformed("unexpected leftover token " + token_display(*st.peek())));
  return ParsedFormula{std::move(node).value(), std::move(colours)};
}

Result<Node> math_parse(std::string_view text) {
  auto r = math_parse_driver(text, ParseOptions{});
  if (!r) return std::move(r).error();
  return std::move(std::move(r).value().node);
}

}  // namespace inkleaf::math
