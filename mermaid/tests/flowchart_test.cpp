// Flowchart parsing and rendering.
#include <gtest/gtest.h>

#include "core/source.h"
#include "flowchart/flowchart_model.h"
#include "flowchart/rich_text.h"
#include "inkleaf/mermaid/mermaid.h"

namespace mm = inkleaf::mermaid;
namespace fc = inkleaf::mermaid::flowchart;

namespace {
fc::Flowchart parse(const std::string& text) { return fc::parse(mm::preprocess(text)); }
}  // namespace

TEST(FlowchartParse, EdgeKinds) {
  struct Case {
    const char* edge;
    fc::Stroke stroke;
    mm::ArrowKind tail, head;
    int length;
    const char* label;
  } cases[] = {
      {"A --> B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::Filled, 1, ""},
      {"A---B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::None, 1, ""},
      {"A ----> B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::Filled, 3, ""},
      {"A -.-> B", fc::Stroke::Dotted, mm::ArrowKind::None, mm::ArrowKind::Filled, 1, ""},
      {"A -..- B", fc::Stroke::Dotted, mm::ArrowKind::None, mm::ArrowKind::None, 2, ""},
      {"A ==> B", fc::Stroke::Thick, mm::ArrowKind::None, mm::ArrowKind::Filled, 1, ""},
      {"A === B", fc::Stroke::Thick, mm::ArrowKind::None, mm::ArrowKind::None, 1, ""},
      {"A --o B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::Circle, 1, ""},
      {"A --x B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::Cross, 1, ""},
      {"A <--> B", fc::Stroke::Normal, mm::ArrowKind::Filled, mm::ArrowKind::Filled, 1, ""},
      {"A o--o B", fc::Stroke::Normal, mm::ArrowKind::Circle, mm::ArrowKind::Circle, 1, ""},
      {"A x--x B", fc::Stroke::Normal, mm::ArrowKind::Cross, mm::ArrowKind::Cross, 1, ""},
      {"A ~~~ B", fc::Stroke::Invisible, mm::ArrowKind::None, mm::ArrowKind::None, 1, ""},
      {"A -->|yes| B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::Filled, 1, "yes"},
      {"A -- some text --> B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::Filled, 1, "some text"},
      {"A -- text --- B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::None, 1, "text"},
      {"A -. maybe .-> B", fc::Stroke::Dotted, mm::ArrowKind::None, mm::ArrowKind::Filled, 1, "maybe"},
      {"A == strong ==> B", fc::Stroke::Thick, mm::ArrowKind::None, mm::ArrowKind::Filled, 1, "strong"},
      {"A-->|\"a;b\"|B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::Filled, 1, "a;b"},
      {"A e1@--> B", fc::Stroke::Normal, mm::ArrowKind::None, mm::ArrowKind::Filled, 1, ""},
  };
  for (const Case& c : cases) {
    fc::Flowchart f = parse(std::string("flowchart LR\n") + c.edge);
    ASSERT_EQ(f.edges.size(), 1u) << c.edge;
    const fc::Edge& e = f.edges[0];
    EXPECT_EQ(e.from, "A") << c.edge;
    EXPECT_EQ(e.to, "B") << c.edge;
    EXPECT_EQ(e.stroke, c.stroke) << c.edge;
    EXPECT_EQ(e.tail_head, c.tail) << c.edge;
    EXPECT_EQ(e.head, c.head) << c.edge;
    EXPECT_EQ(e.length, c.length) << c.edge;
    EXPECT_EQ(e.label, c.label) << c.edge;
  }
}

TEST(FlowchartParse, NodeShapesAndTexts) {
  struct Case {
    const char* node;
    fc::Shape shape;
    const char* label;
  } cases[] = {
      {"A", fc::Shape::Rect, "A"},
      {"A[Text]", fc::Shape::Rect, "Text"},
      {"A(Round)", fc::Shape::Round, "Round"},
      {"A([Stadium])", fc::Shape::Stadium, "Stadium"},
      {"A[[Sub]]", fc::Shape::Subroutine, "Sub"},
      {"A[(DB)]", fc::Shape::Cylinder, "DB"},
      {"A((Circle))", fc::Shape::Circle, "Circle"},
      {"A(((Two)))", fc::Shape::DoubleCircle, "Two"},
      {"A>Flag]", fc::Shape::Asymmetric, "Flag"},
      {"A{Choice}", fc::Shape::Rhombus, "Choice"},
      {"A{{Hex}}", fc::Shape::Hexagon, "Hex"},
      {"A[/In/]", fc::Shape::LeanRight, "In"},
      {"A[\\Out\\]", fc::Shape::LeanLeft, "Out"},
      {"A[/Wide below\\]", fc::Shape::Trapezoid, "Wide below"},
      {"A[\\Wide above/]", fc::Shape::TrapezoidAlt, "Wide above"},
      {"A[\"Quoted (with) [brackets]\"]", fc::Shape::Rect, "Quoted (with) [brackets]"},
      {"A@{ shape: cyl, label: \"Disk, 1\" }", fc::Shape::Cylinder, "Disk, 1"},
      {"A[Unicode 中文 ✓]", fc::Shape::Rect, "Unicode 中文 ✓"},
  };
  for (const Case& c : cases) {
    fc::Flowchart f = parse(std::string("graph TD\n") + c.node);
    ASSERT_EQ(f.nodes.size(), 1u) << c.node;
    EXPECT_EQ(f.nodes[0].id, "A") << c.node;
    EXPECT_EQ(f.nodes[0].shape, c.shape) << c.node;
    EXPECT_EQ(f.nodes[0].label, c.label) << c.node;
  }
}

TEST(FlowchartParse, ChainsGroupsSubgraphsAndStyles) {
  fc::Flowchart f = parse(
      "graph LR;A-->B & C-->D\n"
      "subgraph s1 [Group One]\n direction TB\n  x1 --> x2\n  subgraph inner\n   y1\n  end\nend\n"
      "classDef hot fill:#f96,stroke-width:2px\nclass A,D hot\nD:::cold\nstyle B fill:#00f\n"
      "linkStyle 0,1 stroke:#ff0\nlinkStyle default stroke:#999\n");
  EXPECT_EQ(f.direction, mm::Direction::LR);
  ASSERT_EQ(f.edges.size(), 5u);  // A-B, A-C, B-D, C-D, x1-x2
  EXPECT_EQ(f.edges[1].to, "C");
  EXPECT_EQ(f.edges[3].from, "C");
  ASSERT_EQ(f.subgraphs.size(), 2u);
  EXPECT_EQ(f.subgraphs[0].title, "Group One");
  EXPECT_TRUE(f.subgraphs[0].has_direction);
  EXPECT_EQ(f.subgraphs[1].parent, 0);
  EXPECT_EQ(f.nodes[f.node_index.at("x1")].subgraph, 0);
  EXPECT_EQ(f.nodes[f.node_index.at("y1")].subgraph, 1);
  EXPECT_EQ(f.nodes[f.node_index.at("A")].subgraph, -1);
  EXPECT_EQ(f.nodes[f.node_index.at("D")].classes, (std::vector<std::string>{"hot", "cold"}));
  EXPECT_EQ(f.class_defs.at("hot").fill, "#f96");
  EXPECT_EQ(f.class_defs.at("hot").stroke_width, 2);
  EXPECT_EQ(f.nodes[f.node_index.at("B")].style.fill, "#00f");
  EXPECT_EQ(f.link_styles.at(1).stroke, "#ff0");
  EXPECT_EQ(f.default_link_style.stroke, "#999");
}

TEST(FlowchartRender, SyntaxErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"flowchart TD\nA --> B\nA -- oops\n", "syntax error on line 3: expected the end of the edge after its text"},
      {"flowchart TD\nA[unclosed\n", "syntax error on line 2: expected \"]\" to close the node text"},
      {"flowchart TD\nA -->\n", "syntax error on line 2: expected a node after the edge"},
      {"flowchart TD\nend\n", "syntax error on line 2: \"end\" without a subgraph"},
      {"flowchart TD\nsubgraph a\nB\n", "subgraph \"a\" is not closed by \"end\""},
      {"flowchart TD\nA-->B\nlinkStyle 4 stroke:red\n", "syntax error on line 3: linkStyle 4: there is no edge with that number"},
      {"flowchart TD\nA B\n", "syntax error on line 2: unexpected \"B\""},
  };
  for (const Case& c : cases) {
    mm::Result r = mm::render(c.text, mm::Theme::Light);
    ASSERT_FALSE(mm::ok(r)) << c.text;
    EXPECT_EQ(mm::error(r).message, c.message) << c.text;
  }
}

TEST(FlowchartRender, DrawsShapesLabelsAndClusters) {
  mm::Result r = mm::render(
      "flowchart LR\nsubgraph S [Cluster title]\nA[Alpha] -->|edge text| B{Beta}\nend\nB --> S\n"
      "style A fill:#123456\n",
      mm::Theme::Light);
  ASSERT_TRUE(mm::ok(r)) << mm::error(r).message;
  const std::string& s = mm::svg(r).svg;
  EXPECT_NE(s.find(">Alpha</text>"), std::string::npos);
  EXPECT_NE(s.find(">edge text</text>"), std::string::npos);
  EXPECT_NE(s.find(">Cluster title</text>"), std::string::npos);
  EXPECT_NE(s.find("fill=\"#123456\""), std::string::npos);
  EXPECT_NE(s.find("<polygon"), std::string::npos);  // the rhombus and arrow heads
  EXPECT_EQ(s.find("<style"), std::string::npos);
  EXPECT_EQ(s.find("foreignObject"), std::string::npos);
  EXPECT_GT(mm::svg(r).width, 100);
}

TEST(FlowchartRender, MarkdownStringsKeepTheirEmphasis) {
  namespace fl = inkleaf::mermaid::flowchart;
  fl::RichText t = fl::measure_rich("`The **cat** in the *hat*<br>__x__ &amp; _y_`", 14, 0);
  ASSERT_EQ(t.lines.size(), 2u);
  const auto& runs = t.lines[0].runs;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "The ");
  EXPECT_EQ(runs[1].text, "cat");
  EXPECT_TRUE(runs[1].bold);
  EXPECT_EQ(runs[3].text, "hat");
  EXPECT_TRUE(runs[3].italic);
  EXPECT_EQ(t.lines[1].runs.size(), 3u);
  EXPECT_EQ(t.lines[1].runs[1].text, " & ");
  // Bold runs are measured with the bold font.
  EXPECT_GT(fl::measure_rich("`**wide words**`", 14, 0).width, fl::measure_rich("`wide words`", 14, 0).width);
  // Wrapping at spaces.
  EXPECT_GT(fl::measure_rich("`one two three four five six seven`", 14, 80).lines.size(), 2u);

  mm::Result r = mm::render("flowchart LR\nA[\"`a **b** *c*`\"] -- \"`**e**`\" --> B", mm::Theme::Dark);
  ASSERT_TRUE(mm::ok(r)) << mm::error(r).message;
  const std::string& s = mm::svg(r).svg;
  EXPECT_NE(s.find("<tspan font-weight=\"bold\">b</tspan>"), std::string::npos);
  EXPECT_NE(s.find("<tspan font-style=\"italic\">c</tspan>"), std::string::npos);
  EXPECT_NE(s.find("<tspan font-weight=\"bold\">e</tspan>"), std::string::npos);
}
