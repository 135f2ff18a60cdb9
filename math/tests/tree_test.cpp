#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "tree/node.h"
#include "tree/sexpr.h"

using namespace inkleaf::math;

namespace {

// Runs fn on a thread with a 256 KiB stack: deep recursion would crash.
void run_on_small_stack(std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto trampoline = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &fn), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

constexpr int kDepth = 100000;

// Row(Sup(Row(Sup(... atom ...), 2), ...)): two kinds alternate.
Node deep_scripts(int depth) {
  Node n = Node::atom(U'x');
  for (int i = 0; i < depth; ++i) {
    if (i % 2 == 0)
      n = Node(Node::Sup{box(std::move(n)), box(Node::atom(U'2'))});
    else
      n = make_row(std::move(n));
  }
  return n;
}

// Text holding math holding text ...: the alternation through pieces.
Node deep_text_math(int depth) {
  Node n = Node::atom(U'y');
  for (int i = 0; i < depth; ++i) {
    std::vector<TextPiece> pieces;
    pieces.push_back(TextPiece::run("a"));
    pieces.push_back(TextPiece::math(std::move(n)));
    n = Node(Node::Text{std::move(pieces), std::nullopt});
  }
  return n;
}

// Nested text groups, one inside the other.
Node deep_nested_groups(int depth) {
  std::vector<TextPiece> inner;
  inner.push_back(TextPiece::run("z"));
  for (int i = 0; i < depth; ++i) {
    std::vector<TextPiece> outer;
    outer.push_back(TextPiece::nested(std::move(inner), FontStyle::bf));
    inner = std::move(outer);
  }
  return Node(Node::Text{std::move(inner), std::nullopt});
}

// A matrix whose cells nest matrices.
Node deep_matrices(int depth) {
  Node n = Node::atom(U'm');
  for (int i = 0; i < depth; ++i) {
    std::vector<Node> cells;
    cells.push_back(std::move(n));
    std::vector<MatrixRow> rows;
    rows.push_back(MatrixRow::make_cells(std::move(cells), {}, RowNumbering::tag(Node::atom(U't'), false)));
    n = Node(Node::Matrix{{}, std::move(rows), Environment::matrix});
  }
  return n;
}

}  // namespace

struct DeepShape {
  const char* name;
  Node (*build)(int);
};

class DeepTree : public ::testing::TestWithParam<DeepShape> {};

// Each shape is its own test so that the slow unoptimised builds run them
// in parallel.
TEST_P(DeepTree, WithoutRecursion) {
  auto build = GetParam().build;
  bool equal_copy = false, differs = true;
  std::size_t length = 0, count = 0;
  run_on_small_stack([&] {
    Node tree = build(kDepth);
    Node copy = clone_node(tree);
    equal_copy = nodes_equal(tree, copy);
    count = node_count(copy);
    length = node_to_sexpr(copy).size();
    Node other = build(kDepth - 1);
    differs = nodes_equal(tree, other);
    // copy, other and tree are dropped here, on the small stack.
  });
  EXPECT_TRUE(equal_copy);
  EXPECT_FALSE(differs);
  EXPECT_GT(length, static_cast<std::size_t>(kDepth));
  EXPECT_GE(count, 1u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepTree,
                         ::testing::Values(DeepShape{"scripts", deep_scripts}, DeepShape{"text_math", deep_text_math},
                                           DeepShape{"groups", deep_nested_groups},
                                           DeepShape{"matrices", deep_matrices}),
                         [](const ::testing::TestParamInfo<DeepShape>& info) { return std::string(info.param.name); });

TEST(TreeDepth, MoveAssignIntoOwnChild) {
  Node n = make_row(make_row(Node::atom(U'a')));
  Node& child = n.as<Node::Row>().children[0];
  n = std::move(child);  // the child leaves the tree before the old tree is dropped
  EXPECT_EQ(node_to_sexpr(n), "(row (atom Ord \"a\"))");
}

TEST(Tree, MovedFromIsChildlessHLine) {
  Node a = make_row(Node::atom(U'a'));
  Node b = std::move(a);
  EXPECT_EQ(a.kind(), NodeKind::HLine);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(b.kind(), NodeKind::Row);
  EXPECT_EQ(Node().kind(), NodeKind::Row);
  EXPECT_TRUE(Node().as<Node::Row>().children.empty());
}

TEST(Tree, KindNumbersFollowTheDeclaredOrder) {
  EXPECT_EQ(static_cast<int>(Node(Node::Atom{}).kind()), 0);
  EXPECT_EQ(static_cast<int>(Node(Node::Row{}).kind()), 8);
  EXPECT_EQ(static_cast<int>(Node(Node::Text{}).kind()), 24);
  EXPECT_EQ(static_cast<int>(Node(Node::Phantom{}).kind()), 33);
  EXPECT_EQ(std::variant_size_v<Node::Data>, 34u);
  EXPECT_EQ(node_kind_name(NodeKind::FColorBox), "FColorBox");
  EXPECT_EQ(name_of(IntegralKind::int_), "int");
  EXPECT_EQ(name_of(AccentKind::not_), "not");
  EXPECT_EQ(static_cast<int>(AccentKind::not_), 29);
  EXPECT_EQ(static_cast<int>(Environment::split), 14);
  EXPECT_EQ(name_of(std::optional<FontStyle>()), "text");
  EXPECT_EQ(name_of(ColumnSpec::Rule), "|");
}

TEST(Tree, CloneKeepsEveryField) {
  std::vector<MatrixRow> rows;
  {
    std::vector<Node> cells;
    cells.push_back(Node::atom(U'a'));
    cells.push_back(Node::atom(U'b', AtomClass::Rel));
    rows.push_back(MatrixRow::make_cells(std::move(cells), {"eq:1", "eq:2"},
                                         RowNumbering::tag(make_row(Node::atom(U'A')), true)));
  }
  rows.push_back(MatrixRow::make_hline());
  {
    std::vector<TextPiece> pieces;
    pieces.push_back(TextPiece::run("and"));
    rows.push_back(MatrixRow::make_intertext(Node(Node::Text{std::move(pieces), std::nullopt})));
  }
  {
    std::vector<Node> cells;
    cells.push_back(Node::atom(U'c'));
    rows.push_back(MatrixRow::make_cells(std::move(cells), {}, RowNumbering::no_number()));
  }
  Node m(Node::Matrix{{ColumnSpec::Left, ColumnSpec::Rule, ColumnSpec::Right}, std::move(rows), Environment::array});
  Node copy = clone_node(m);
  EXPECT_TRUE(nodes_equal(m, copy));
  EXPECT_EQ(node_to_sexpr(copy), node_to_sexpr(m));
  const auto& mm = copy.as<Node::Matrix>();
  ASSERT_EQ(mm.rows.size(), 4u);
  EXPECT_EQ(mm.environment, Environment::array);
  EXPECT_EQ(mm.rows[0].labels, (std::vector<std::string>{"eq:1", "eq:2"}));
  EXPECT_TRUE(mm.rows[0].numbering.starred);
  EXPECT_EQ(mm.rows[1].kind, MatrixRow::Kind::HLine);
  EXPECT_EQ(mm.rows[2].kind, MatrixRow::Kind::Intertext);
  EXPECT_EQ(mm.rows[3].numbering.kind, RowNumbering::Kind::NoNumber);
  // Independent: changing the copy leaves the source alone.
  copy.as<Node::Matrix>().rows[0].cells[0] = Node::atom(U'z');
  EXPECT_FALSE(nodes_equal(m, copy));
  { Node dropped = std::move(copy); }
  EXPECT_EQ(m.as<Node::Matrix>().rows[0].cells[0].as<Node::Atom>().ch, U'a');
}

TEST(Tree, EqualityLooksAtEveryField) {
  auto text = [](std::string run, std::optional<FontStyle> style) {
    std::vector<TextPiece> p;
    p.push_back(TextPiece::run(std::move(run)));
    return Node(Node::Text{std::move(p), style});
  };
  struct Case {
    const char* what;
    Node a, b;
    bool equal;
  };
  Case cases[] = {
      {"atom class", Node::atom(U'x'), Node::atom(U'x', AtomClass::Bin), false},
      {"atom char", Node::atom(U'x'), Node::atom(U'y'), false},
      {"same atom", Node::atom(U'x'), Node::atom(U'x'), true},
      {"text style", text("a", FontStyle::bf), text("a", std::nullopt), false},
      {"text run", text("a", FontStyle::bf), text("b", FontStyle::bf), false},
      {"sqrt index", Node(Node::Sqrt{box(Node::atom(U'x')), nullptr}),
       Node(Node::Sqrt{box(Node::atom(U'x')), box(Node::atom(U'3'))}), false},
      {"hspace length", Node(Node::Space{SpaceKind::hspace, Dim::from_ratio(1, 4)}),
       Node(Node::Space{SpaceKind::hspace, Dim::from_ratio(1, 2)}), false},
      {"colour", Node(Node::Color{box(Node()), Color{1, 2, 3}}), Node(Node::Color{box(Node()), Color{1, 2, 4}}), false},
      {"row length", make_row(Node::atom(U'a')), make_row(Node::atom(U'a'), Node::atom(U'a')), false},
      {"kinds", Node(Node::Sum{}), Node(Node::Prod{}), false},
  };
  for (Case& c : cases) EXPECT_EQ(nodes_equal(c.a, c.b), c.equal) << c.what;
}

TEST(Tree, DetachLeavesPlaceholders) {
  Node f(Node::Fraction{box(Node::atom(U'1')), box(Node::atom(U'2')), FractionKind::dfrac});
  std::vector<Node> work;
  detach_node_children(f, work);
  ASSERT_EQ(work.size(), 2u);
  EXPECT_EQ(work[0].as<Node::Atom>().ch, U'1');
  EXPECT_EQ(work[1].as<Node::Atom>().ch, U'2');
  EXPECT_EQ(f.as<Node::Fraction>().numerator->kind(), NodeKind::HLine);
  Node r = make_row(Node::atom(U'a'), Node::atom(U'b'));
  detach_node_children(r, work);
  EXPECT_EQ(work.size(), 4u);
  EXPECT_TRUE(r.as<Node::Row>().children.empty());
}
