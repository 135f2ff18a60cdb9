// Class, state and ER diagram parsing, and their syntax errors.
#include <gtest/gtest.h>

#include "class/class_model.h"
#include "core/source.h"
#include "er/er_model.h"
#include "inkleaf/mermaid/mermaid.h"
#include "state/state_model.h"

namespace mm = inkleaf::mermaid;
namespace cd = inkleaf::mermaid::classdiagram;
namespace sd = inkleaf::mermaid::statediagram;
namespace er = inkleaf::mermaid::er;

TEST(ClassParse, RelationsEndsAndCardinalities) {
  struct Case {
    const char* line;
    cd::End from_end, to_end;
    bool dashed;
    const char *from_card, *to_card, *label;
  } cases[] = {
      {"A <|-- B", cd::End::Inheritance, cd::End::None, false, "", "", ""},
      {"A --|> B", cd::End::None, cd::End::Inheritance, false, "", "", ""},
      {"A *-- B", cd::End::Composition, cd::End::None, false, "", "", ""},
      {"A o-- B", cd::End::Aggregation, cd::End::None, false, "", "", ""},
      {"A --> B", cd::End::None, cd::End::Arrow, false, "", "", ""},
      {"A ..> B : uses", cd::End::None, cd::End::Arrow, true, "", "", "uses"},
      {"A ..|> B", cd::End::None, cd::End::Inheritance, true, "", "", ""},
      {"A .. B", cd::End::None, cd::End::None, true, "", "", ""},
      {"A <|--|> B", cd::End::Inheritance, cd::End::Inheritance, false, "", "", ""},
      {"A ()-- B", cd::End::Lollipop, cd::End::None, false, "", "", ""},
      {"A \"1\" --> \"*\" B : has", cd::End::None, cd::End::Arrow, false, "1", "*", "has"},
      {"A \"0..1\" o-- \"1..*\" B", cd::End::Aggregation, cd::End::None, false, "0..1", "1..*", ""},
  };
  for (const Case& c : cases) {
    cd::ClassDiagram d = cd::parse(mm::preprocess(std::string("classDiagram\n") + c.line));
    ASSERT_EQ(d.relations.size(), 1u) << c.line;
    const cd::Relation& r = d.relations[0];
    EXPECT_EQ(r.from, "A") << c.line;
    EXPECT_EQ(r.to, "B") << c.line;
    EXPECT_EQ(r.from_end, c.from_end) << c.line;
    EXPECT_EQ(r.to_end, c.to_end) << c.line;
    EXPECT_EQ(r.dashed, c.dashed) << c.line;
    EXPECT_EQ(r.from_cardinality, c.from_card) << c.line;
    EXPECT_EQ(r.to_cardinality, c.to_card) << c.line;
    EXPECT_EQ(r.label, c.label) << c.line;
  }
}

TEST(ClassParse, MembersAnnotationsGenericsNamespaces) {
  cd::ClassDiagram d = cd::parse(mm::preprocess(
      "classDiagram\nclass Shape~T~ {\n  <<interface>>\n  +int sides\n  +area()$ double\n  +draw()*\n"
      "  getPoints() List~int~\n}\nShape : -String name\n<<abstract>> Base\n"
      "namespace Geometry {\n  class Circle\n}\nclass Square[\"Square box\"]\nnote for Square \"a note\"\n"));
  const cd::Class& s = d.classes[d.index.at("Shape")];
  EXPECT_EQ(s.label, "Shape&lt;T&gt;");
  EXPECT_EQ(s.annotations, std::vector<std::string>{"interface"});
  ASSERT_EQ(s.attributes.size(), 2u);
  EXPECT_EQ(s.attributes[1].text, "-String name");
  ASSERT_EQ(s.methods.size(), 3u);
  EXPECT_EQ(s.methods[0].text, "+area() : double");
  EXPECT_TRUE(s.methods[0].is_static);
  EXPECT_TRUE(s.methods[1].is_abstract);
  EXPECT_EQ(s.methods[2].text, "getPoints() : List&lt;int&gt;");
  EXPECT_EQ(cd::generics("List~List~int~~"), "List&lt;List&lt;int&gt;&gt;");
  EXPECT_EQ(cd::generics("~String internal"), "~String internal");
  EXPECT_EQ(cd::generics("Map~K, V~ items"), "Map&lt;K, V&gt; items");
  EXPECT_EQ(d.classes[d.index.at("Base")].annotations, std::vector<std::string>{"abstract"});
  ASSERT_EQ(d.namespaces.size(), 1u);
  EXPECT_EQ(d.classes[d.index.at("Circle")].ns, 0);
  EXPECT_EQ(d.classes[d.index.at("Square")].label, "Square box");
  ASSERT_EQ(d.notes.size(), 1u);
  EXPECT_EQ(d.notes[0].for_class, "Square");
}

TEST(StateParse, ScopesKindsNotesAndRegions) {
  sd::StateDiagram d = sd::parse(mm::preprocess(
      "stateDiagram-v2\n[*] --> A\nA --> B : go\nB --> [*]\nstate \"Long name\" as L\nL : first\nL : second\n"
      "state F <<fork>>\nstate C <<choice>>\nstate Comp {\n  [*] --> X\n  --\n  [*] --> Y\n}\n"
      "note right of A : beside\nnote left of B\n  two\n  lines\nend note\n"));
  auto st = [&](const char* id) -> const sd::State& { return d.states[d.index.at(id)]; };
  EXPECT_EQ(st("L").label, "Long name");
  EXPECT_EQ(st("L").descriptions, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(st("F").kind, sd::Kind::Fork);
  EXPECT_EQ(st("C").kind, sd::Kind::Choice);
  EXPECT_TRUE(st("Comp").composite);
  EXPECT_EQ(st("Comp").regions, 2);
  int comp = d.index.at("Comp");
  EXPECT_EQ(st("X").parent, comp);
  EXPECT_EQ(st("X").region, 0);
  EXPECT_EQ(st("Y").region, 1);
  // [*] is one start and one end per scope.
  int starts = 0, ends = 0;
  for (const sd::State& s : d.states) {
    starts += s.kind == sd::Kind::Start;
    ends += s.kind == sd::Kind::End;
  }
  EXPECT_EQ(starts, 3);
  EXPECT_EQ(ends, 1);
  ASSERT_EQ(d.transitions.size(), 5u);
  EXPECT_EQ(d.transitions[1].label, "go");
  ASSERT_EQ(d.notes.size(), 2u);
  EXPECT_FALSE(d.notes[0].left);
  EXPECT_EQ(d.notes[1].text, "two\nlines");
}

TEST(ErParse, CardinalitiesAttributesAliases) {
  er::ErDiagram d = er::parse(mm::preprocess(
      "erDiagram\nA ||--o{ B : has\nB }|..|{ C : \"links to\"\nC |o--o| D : x\n"
      "E only one to zero or more F : makes\nG one or more optionally to zero or one H : \"\"\n"
      "p[Person] {\n  string name PK \"the name\"\n  int id PK, FK\n}\n\"Quoted Name\" ||--|| A : q\n"));
  ASSERT_EQ(d.relationships.size(), 6u);
  using C = er::Cardinality;
  const struct {
    C from, to;
    bool identifying;
    const char* label;
  } want[] = {{C::ExactlyOne, C::ZeroOrMore, true, "has"},  {C::OneOrMore, C::OneOrMore, false, "links to"},
              {C::ZeroOrOne, C::ZeroOrOne, true, "x"},      {C::ExactlyOne, C::ZeroOrMore, true, "makes"},
              {C::OneOrMore, C::ZeroOrOne, false, ""},      {C::ExactlyOne, C::ExactlyOne, true, "q"}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(d.relationships[i].from_card, want[i].from) << i;
    EXPECT_EQ(d.relationships[i].to_card, want[i].to) << i;
    EXPECT_EQ(d.relationships[i].identifying, want[i].identifying) << i;
    EXPECT_EQ(d.relationships[i].label, want[i].label) << i;
  }
  const er::Entity& p = d.entities[d.index.at("p")];
  EXPECT_EQ(p.label, "Person");
  ASSERT_EQ(p.attributes.size(), 2u);
  EXPECT_EQ(p.attributes[0].keys, "PK");
  EXPECT_EQ(p.attributes[0].comment, "the name");
  EXPECT_EQ(p.attributes[1].keys, "PK, FK");
  EXPECT_TRUE(d.index.count("Quoted Name"));
}

TEST(GraphDiagrams, SyntaxErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"classDiagram\nclass A {\n+x\n", "class \"A\" is not closed by \"}\""},
      {"classDiagram\nA <|-- \n", "syntax error on line 2: a relation needs a class on both sides"},
      {"classDiagram\nnamespace N {\nclass A\n", "namespace \"N\" is not closed by \"}\""},
      {"classDiagram\nclass A extra\n", "syntax error on line 2: unexpected \"extra\" after the class name"},
      {"stateDiagram-v2\nstate A {\n[*] --> B\n", "state \"A\" is not closed by \"}\""},
      {"stateDiagram\nnote right of A\ntext\n", "note is not closed by \"end note\""},
      {"stateDiagram-v2\n}\n", "syntax error on line 2: unexpected \"}\""},
      {"stateDiagram-v2\nstate X <<weird>>\n", "syntax error on line 2: unknown state kind <<weird>>"},
      {"erDiagram\nA ||--o{ B places\n", "syntax error on line 2: expected \":\" and a label after the relationship"},
      {"erDiagram\nA <> B : x\n", "syntax error on line 2: expected a relationship like \"A ||--o{ B : label\""},
      {"erDiagram\nA {\nstring name XK\n}\n", "syntax error on line 3: unknown attribute key \"XK\""},
  };
  for (const Case& c : cases) {
    mm::Result r = mm::render(c.text, mm::Theme::Light);
    ASSERT_FALSE(mm::ok(r)) << c.text;
    EXPECT_EQ(mm::error(r).message, c.message) << c.text;
  }
}
