// The entity-relationship diagram model.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/graph_layout.h"
#include "core/source.h"
#include "core/style.h"

namespace inkleaf::mermaid::er {

enum class Cardinality { ZeroOrOne, ExactlyOne, ZeroOrMore, OneOrMore };

struct Attribute {
  std::string type;
  std::string name;
  std::string keys;     // "PK", "FK", "PK, FK", ...
  std::string comment;
};

struct Entity {
  std::string id;
  std::string label;    // alias "p[Person]" gives the label; else the id
  std::vector<Attribute> attributes;
  std::vector<std::string> classes;
  StyleProps style;
};

struct Relationship {
  int from = 0, to = 0;
  Cardinality from_card = Cardinality::ExactlyOne;
  Cardinality to_card = Cardinality::ExactlyOne;
  bool identifying = true;  // "--" solid; ".." dashed
  std::string label;
  int line = 0;
};

struct ErDiagram {
  Direction direction = Direction::TB;
  std::vector<Entity> entities;
  std::unordered_map<std::string, int> index;
  std::vector<Relationship> relationships;
  ClassDefs class_defs;
};

ErDiagram parse(const Source& src);

}  // namespace inkleaf::mermaid::er
