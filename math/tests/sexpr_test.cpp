/*
 * Pins the exact text that math trees, lengths, text pieces and equation numbers are turned into.
 * Trees are built by hand from small helpers, without the parser, and tables pair each with the
 * string expected from node_to_sexpr. The same printer also checks copies made by clone_node and
 * the pieces returned by write_sexpr_node, which a test expands itself. The numbering tests pass
 * one NumberingState through successive calls, so the order of their expectations matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tree/node.h"
#include "tree/numbering.h"
#include "tree/sexpr.h"

using namespace inkleaf::math;

namespace {

Node A(char32_t c, AtomClass cls = AtomClass::Ord) { return Node::atom(c, cls); }
// Child slots take a NodeBox. An absent child is given as nullptr instead, as in the Sqrt without
// an index.
NodeBox B(char32_t c) { return box(A(c)); }

// Without a style the printer writes "text" in the style's place, hence the doubled word in (text
// text "so").
Node text_node(std::vector<TextPiece> pieces, std::optional<FontStyle> style = std::nullopt) {
  return Node(Node::Text{std::move(pieces), style});
}

// A space piece goes between the words but not before the first: {"and", "so"} becomes run, space,
// run and prints as "and so".
std::vector<TextPiece> runs(std::initializer_list<const char*> texts) {
  std::vector<TextPiece> v;
  bool first = true;
  for (const char* t : texts) {
    if (!first) v.push_back(TextPiece::space());
    v.push_back(TextPiece::run(t));
    first = false;
  }
  return v;
}

// A matrix with every row kind, columns and labels.
Node sample_matrix() {
  std::vector<MatrixRow> rows;
  {
    // Cells are pushed one by one and moved into the row, because a braced list would copy its
    // elements.
    std::vector<Node> cells;
    cells.push_back(A(U'a'));
    cells.push_back(A(U'b'));
    // The row prints its tag before its labels, although the labels come first in this call. The
    // flag false gives (tag ...); the last row passes true and gets (tagstar ...).
    rows.push_back(MatrixRow::make_cells(std::move(cells), {"x", "y"}, RowNumbering::tag(A(U'T'), false)));
  }
  rows.push_back(MatrixRow::make_hline());
  rows.push_back(MatrixRow::make_intertext(text_node(runs({"so"}))));
  {
    std::vector<Node> cells;
    cells.push_back(A(U'c'));
    rows.push_back(MatrixRow::make_cells(std::move(cells), {}, RowNumbering::no_number()));
  }
  {
    std::vector<Node> cells;
    cells.push_back(A(U'd'));
    rows.push_back(MatrixRow::make_cells(std::move(cells), {}, RowNumbering::tag(A(U'S'), true)));
  }
  // The rule counts as a column entry of its own, so these four specs print as l|cr.
  return Node(Node::Matrix{{ColumnSpec::Left, ColumnSpec::Rule, ColumnSpec::Center, ColumnSpec::Right},
                           std::move(rows), Environment::array});
}

std::vector<TextPiece> mixed_pieces() {
  std::vector<TextPiece> v;
  // Four characters: a, backslash, quote, b. The printer escapes both the backslash and the quote
  // in a text run, while joined_piece_text returns them unchanged.
  v.push_back(TextPiece::run("a\\\"b"));
  v.push_back(TextPiece::space());
  v.push_back(TextPiece::ctrl_space());
  v.push_back(TextPiece::nbsp());
  v.push_back(TextPiece::symbol("ldots"));
  std::vector<TextPiece> inner;
  inner.push_back(TextPiece::run("in"));
  inner.push_back(TextPiece::symbol("quad"));
  v.push_back(TextPiece::nested(std::move(inner), FontStyle::bf));
  // A nested group without a style, the counterpart of the bold one above. It prints as (nested
  // text ...).
  std::vector<TextPiece> plain;
  plain.push_back(TextPiece::run("p"));
  v.push_back(TextPiece::nested(std::move(plain), std::nullopt));
  v.push_back(TextPiece::math(Node(Node::Sup{B(U'x'), B(U'2')})));
  return v;
}

}  // namespace

TEST(Sexpr, EveryKind) {
  struct Case {
    Node node;
    // Quoting depends on the node. An atom holding a double quote is put in single quotes and a
    // backslash atom is not escaped, whereas text runs escape both. A "{" delimiter prints as \{
    // in delim but as a bare { in big. The root's index comes before its body in sqrtn. Text made
    // only of runs and spaces collapses to one quoted string; other pieces switch to the itemised
    // form.
    const char* want;
  };
  // The second colour has components below 16 and above 127, so it checks zero padding and byte
  // order: 0, 0x80, 0x7f must give #00807f.
  const Rgb red{255, 0, 0}, teal{0, 0x80, 0x7f};
  Case cases[] = {
      {A(U'x'), "(atom Ord \"x\")"},
      {A(U'+', AtomClass::Bin), "(atom Bin \"+\")"},
      {A(U'"'), "(atom Ord '\"')"},
      {A(U'\\', AtomClass::Punct), "(atom Punct \"\\\")"},
      {A(U'α', AtomClass::Inner), "(atom Inner \"α\")"},
      {Node(Node::Fraction{B(U'1'), B(U'2'), FractionKind::dfrac}), "(dfrac (atom Ord \"1\") (atom Ord \"2\"))"},
      {Node(Node::Sqrt{B(U'x'), nullptr}), "(sqrt (atom Ord \"x\"))"},
      {Node(Node::Sqrt{B(U'x'), B(U'3')}), "(sqrtn (atom Ord \"3\") (atom Ord \"x\"))"},
      {Node(Node::Sup{B(U'x'), B(U'2')}), "(sup (atom Ord \"x\") (atom Ord \"2\"))"},
      {Node(Node::Sub{B(U'x'), B(U'i')}), "(sub (atom Ord \"x\") (atom Ord \"i\"))"},
      {Node(Node::SubSup{B(U'x'), B(U'i'), B(U'2')}),
       "(subsup (atom Ord \"x\") (atom Ord \"i\") (atom Ord \"2\"))"},
      {Node(Node::Delimited{Delimiter::character(U'('), Delimiter::none(), box(Node())}), "(delim ( (row) .)"},
      {Node(Node::Delimited{Delimiter::named("{"), Delimiter::named("rangle"), box(Node())}),
       "(delim \\{ (row) rangle)"},
      {Node(Node::Delimited{Delimiter::named("|"), Delimiter::named("}"), box(Node())}), "(delim \\| (row) \\})"},
      {Node(Node::Big{Delimiter::character(U'('), BigSize::Bigg, AtomClass::Open}), "(big Bigg Open \"(\")"},
      {Node(Node::Big{Delimiter::named("{"), BigSize::big, AtomClass::Ord}), "(big big Ord {)"},
      {Node(Node::Big{Delimiter::none(), BigSize::Big, AtomClass::Close}), "(big Big Close .)"},
      {Node(), "(row)"},
      {make_row(A(U'a'), A(U'b')), "(row (atom Ord \"a\") (atom Ord \"b\"))"},
      {sample_matrix(),
       "(matrix array l|cr ((atom Ord \"a\") (atom Ord \"b\") (tag (atom Ord \"T\")) (label x) (label y)) (hline) "
       "(intertext (text text \"so\")) ((atom Ord \"c\") (nonumber)) ((atom Ord \"d\") (tagstar (atom Ord \"S\"))))"},
      {Node(Node::Matrix{{}, {}, Environment::pmatrix}), "(matrix pmatrix)"},
      {[] {
         // Built in a lambda that runs on the spot, so the rows can be moved into the node inside
         // the table's initialiser.
         std::vector<Node> rows;
         rows.push_back(A(U'i'));
         rows.push_back(A(U'j'));
         return Node(Node::Substack{std::move(rows)});
       }(),
       "(substack (atom Ord \"i\") (atom Ord \"j\"))"},
      {Node(Node::Ref{"eq:1"}), "(ref eq:1)"},
      {Node(Node::Tag{B(U'A'), false}), "(tag (atom Ord \"A\"))"},
      {Node(Node::Tag{B(U'A'), true}), "(tagstar (atom Ord \"A\"))"},
      {Node(Node::Label{"here"}), "(label here)"},
      {Node(Node::NoNumber{}), "(nonumber)"},
      {Node(Node::HLine{}), "(hline)"},
      {Node(Node::Intertext{box(text_node(runs({"and", "so"})))}), "(intertext (text text \"and so\"))"},
      {Node(Node::Sum{}), "(sum _ _)"},
      {Node(Node::Sum{B(U'i'), B(U'n')}), "(sum (atom Ord \"i\") (atom Ord \"n\"))"},
      {Node(Node::Integral{nullptr, B(U'1'), IntegralKind::int_}), "(int _ (atom Ord \"1\"))"},
      {Node(Node::Integral{B(U'S'), nullptr, IntegralKind::oiint}), "(oiint (atom Ord \"S\") _)"},
      {Node(Node::Prod{B(U'k'), nullptr}), "(prod (atom Ord \"k\") _)"},
      {Node(Node::Lim{}), "(lim _)"},
      {Node(Node::Lim{B(U'n')}), "(lim (atom Ord \"n\"))"},
      {Node(Node::OverUnder{B(U'='), B(U'!'), nullptr}), "(overunder (atom Ord \"=\") (atom Ord \"!\") _)"},
      {Node(Node::Accent{B(U'x'), AccentKind::not_}), "(accent not (atom Ord \"x\"))"},
      {Node(Node::Accent{B(U'x'), AccentKind::widehat}), "(accent widehat (atom Ord \"x\"))"},
      {Node(Node::CancelTo{B(U'0'), B(U'x')}), "(cancelto (atom Ord \"0\") (atom Ord \"x\"))"},
      {text_node(runs({"a\"b"}), FontStyle::bf), "(text bf \"a\\\"b\")"},
      {text_node(runs({"C:\\", "x"}), std::nullopt), "(text text \"C:\\\\ x\")"},
      {text_node({}, FontStyle::tt), "(text tt \"\")"},
      {text_node(mixed_pieces(), FontStyle::it),
       "(text it (run \"a\\\\\\\"b\" space ctrlspace nbsp (symbol ldots) (nested bf (run \"in\" (symbol quad))) "
       "(nested text (run \"p\")) (math (sup (atom Ord \"x\") (atom Ord \"2\")))))"},
      {Node(Node::Space{SpaceKind::thin, {}}), "(space thin)"},
      {Node(Node::Space{SpaceKind::medium, {}}), "(space medium)"},
      {Node(Node::Space{SpaceKind::thick, {}}), "(space thick)"},
      {Node(Node::Space{SpaceKind::negthin, {}}), "(space negthin)"},
      {Node(Node::Space{SpaceKind::quad, {}}), "(space quad)"},
      {Node(Node::Space{SpaceKind::qquad, {}}), "(space qquad)"},
      {Node(Node::Space{SpaceKind::control, {}}), "(space control)"},
      {Node(Node::Space{SpaceKind::hspace, Dim::from_ratio(1, 4)}), "(space hspace 0.25)"},
      {Node(Node::OpName{"sin", false}), "(op sin)"},
      {Node(Node::OpName{"max", true}), "(op max limits)"},
      {Node::symbol("alpha"), "(symbol alpha)"},
      {Node(Node::Color{B(U'x'), red}), "(color #ff0000 (atom Ord \"x\"))"},
      {Node(Node::TextColor{B(U'x'), teal}), "(textcolor #00807f (atom Ord \"x\"))"},
      {Node(Node::ColorBox{B(U'x'), red}), "(colorbox #ff0000 (atom Ord \"x\"))"},
      {Node(Node::FColorBox{B(U'x'), red, teal}), "(fcolorbox #ff0000 #00807f (atom Ord \"x\"))"},
      {Node(Node::Strut{Dim::from_ratio(7, 10), Dim::from_ratio(3, 10)}), "(strut 7/10 3/10)"},
      {Node(Node::Phantom{B(U'x'), PhantomKind::vphantom}), "(vphantom (atom Ord \"x\"))"},
  };
  // Indexed by node kind and filled in as the rows run. The loop at the end fails, naming the
  // kind, if no row covered it, so a new kind needs a row here.
  bool seen[kNodeKindCount] = {};
  for (Case& c : cases) {
    seen[static_cast<int>(c.node.kind())] = true;
    EXPECT_EQ(node_to_sexpr(c.node), c.want);
    // The copy prints the same and compares equal.
    Node copy = clone_node(c.node);
    // Equality and the printed text are both checked on the copy, so a field that the printer
    // leaves out can still be caught by the comparison.
    EXPECT_TRUE(nodes_equal(copy, c.node)) << c.want;
    EXPECT_EQ(node_to_sexpr(copy), c.want);
  }
  for (int k = 0; k < kNodeKindCount; ++k) EXPECT_TRUE(seen[k]) << node_kind_name(static_cast<NodeKind>(k));
}

// Certain fractions have a fixed spelling that is not reduced: 1/9 prints as 2/18 and 1/6 as 3/18.
// Whole numbers print bare from -64 to 64 in these cases, while 65 becomes "65.0". Other values
// are written as decimals, including -1/2, although 1/2 has its own spelling. For 2/3 the last
// printed digit is 6, not a rounded 7.
TEST(Sexpr, Lengths) {
  struct Case {
    Dim d;
    const char* want;
  };
  const Case cases[] = {
      {Dim::zero(), "0"},
      {Dim::from_int(1), "1"},
      {Dim::from_int(2), "2"},
      {Dim::from_ratio(1, 2), "1/2"},
      {Dim::from_ratio(1, 18), "1/18"},
      {Dim::from_ratio(1, 9), "2/18"},
      {Dim::from_ratio(1, 6), "3/18"},
      {Dim::from_ratio(7, 10), "7/10"},
      {Dim::from_ratio(3, 10), "3/10"},
      {Dim::from_ratio(1, 10), "1/10"},
      {Dim::from_int(-1), "-1"},
      {Dim::from_int(3), "3"},
      {Dim::from_int(-64), "-64"},
      {Dim::from_int(64), "64"},
      {Dim::from_int(65), "65.0"},
      {Dim::from_int(-65), "-65.0"},
      {Dim::make_nan(), "NaN"},
      {Dim::from_ratio(1, 4), "0.25"},
      {Dim::from_ratio(-1, 2), "-0.5"},
      {Dim::from_ratio(2, 3), "0.666666666666666666666666"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sexpr_length(c.d), c.want);
    // The same length inside a strut, which shows that the node printer spells it as sexpr_length
    // does.
    EXPECT_EQ(node_to_sexpr(Node(Node::Strut{c.d, Dim::zero()})), std::string("(strut ") + c.want + " 0)");
  }
}

TEST(Sexpr, ConcatenationOfPiecesInDocumentOrder) {
  Node n = make_row(Node(Node::Fraction{B(U'a'), box(make_row(A(U'b'), A(U'c'))), FractionKind::frac}), A(U'd'));
  // Expand by hand, depth first, from write_sexpr_node alone.
  std::string expanded;
  std::vector<SexprItem> stack;
  // An item carries either text or a pointer to a node still to be written. The pointers lead into
  // n, which has to stay alive during the expansion.
  stack.push_back({{}, &n});
  while (!stack.empty()) {
    // Copied before the pop, as a reference to the top element would dangle afterwards.
    SexprItem item = stack.back();
    stack.pop_back();
    if (!item.node) {
      expanded += item.text;
      continue;
    }
    std::vector<SexprItem> items = write_sexpr_node(*item.node);
    // Pushed in reverse so that the first item is popped first. Pushing forwards would write each
    // node's pieces back to front.
    for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back(*it);
  }
  EXPECT_EQ(expanded, node_to_sexpr(n));
  EXPECT_EQ(expanded,
            "(row (frac (atom Ord \"a\") (row (atom Ord \"b\") (atom Ord \"c\"))) (atom Ord \"d\"))");
}

TEST(Sexpr, JoinedPieceText) {
  // The three space pieces give three blanks, ldots becomes U+2026 and quad a single blank. Nested
  // groups are flattened without regard to style, and the formula at the end adds nothing.
  EXPECT_EQ(joined_piece_text(mixed_pieces()), "a\\\"b   \u2026in p");
  std::vector<TextPiece> q;
  q.push_back(TextPiece::symbol("qquad"));
  q.push_back(TextPiece::run("z"));
  // qquad also shrinks to one blank, however wide the space it stands for in a formula.
  EXPECT_EQ(joined_piece_text(q), " z");
}

TEST(EquationNumbers, DefaultNoNumberAndTags) {
  NumberingState state;
  // All calls share the state by reference, so each expectation depends on those before it.
  auto next = [&](const RowNumbering& r) { return next_equation_number(r, state); };
  EXPECT_EQ(next(RowNumbering::default_numbering()), "(1)");
  EXPECT_EQ(next(RowNumbering::no_number()), std::nullopt);
  EXPECT_EQ(next(RowNumbering::default_numbering()), "(2)");
  EXPECT_EQ(next(RowNumbering::tag(A(U'A'), false)), "(A)");
  EXPECT_EQ(next(RowNumbering::tag(A(U'A'), true)), "A");
  EXPECT_EQ(next(RowNumbering::default_numbering()), "(3)");
  // Only the three default rows used up a number. The unnumbered row and the two tags left the
  // counter alone, which is why the row after the tags is (3).
  EXPECT_EQ(state.next_number, 4u);
}

TEST(EquationNumbers, TagTexts) {
  NumberingState state;
  // Dereferences the result at once, which is fine for tags because they give a text even when
  // their content is empty: "()".
  auto tag = [&](Node content) { return *next_equation_number(RowNumbering::tag(std::move(content), false), state); };
  EXPECT_EQ(tag(make_row(A(U'a'), A(U'b'))), "(ab)");
  // A superscript has no plain text form, so the tag falls back to the printed tree. The outer
  // parentheses come from the tag, the inner ones from the tree.
  EXPECT_EQ(tag(Node(Node::Sup{B(U'x'), B(U'2')})), "((sup (atom Ord \"x\") (atom Ord \"2\")))");
  EXPECT_EQ(tag(Node::symbol("alpha")), "(alpha)");
  // A tag inside the content adds only its own content, so the 7 follows "one" directly and brings
  // no parentheses.
  EXPECT_EQ(tag(make_row(text_node(runs({"eq", "one"})), Node(Node::Tag{B(U'7'), true}))), "(eq one7)");
  EXPECT_EQ(tag(Node()), "()");
  EXPECT_EQ(state.next_number, 1u);
}

// Style 1 is lower-case roman and style 2 letters; both write 0 as a digit, and an unknown style
// such as 9 uses digits. Letters have no zero: after z (26) comes aa (27), 52 is az, and zz is 26
// * 26 + 26 = 702, so 703 needs a third letter.
TEST(EquationNumbers, StylesFormatsAndSaturation) {
  struct Case {
    std::uint64_t n;
    std::uint8_t style;
    const char* want;
  };
  const Case cases[] = {
      {12, 0, "12"},   {0, 1, "0"},        {1, 1, "i"},      {4, 1, "iv"}, {1994, 1, "mcmxciv"},
      {3999, 1, "mmmcmxcix"}, {0, 2, "0"}, {1, 2, "a"},      {26, 2, "z"}, {27, 2, "aa"},
      {52, 2, "az"},   {53, 2, "ba"},      {702, 2, "zz"},   {703, 2, "aaa"}, {7, 9, "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number_in_style(c.n, c.style), c.want) << c.n;
  EXPECT_EQ(format_equation_number(0, "x"), "(x)");
  EXPECT_EQ(format_equation_number(1, "x"), "[x]");
  // An unknown format leaves the number bare.
  EXPECT_EQ(format_equation_number(5, "x"), "x");

  NumberingState state;
  // At the largest value the counter stays put instead of wrapping to 0, so the second call
  // repeats the first number.
  state.next_number = std::numeric_limits<std::uint64_t>::max();
  state.number_format = 1;
  EXPECT_EQ(*next_equation_number(RowNumbering::default_numbering(), state), "[18446744073709551615]");
  EXPECT_EQ(*next_equation_number(RowNumbering::default_numbering(), state), "[18446744073709551615]");
  // Roman numerals of huge numbers would be gigantic: they fall back to digits.
  state.numbering_style = 1;
  EXPECT_EQ(*next_equation_number(RowNumbering::default_numbering(), state), "[18446744073709551615]");
}
