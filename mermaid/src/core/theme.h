// The colours and font of the two built-in looks, light and dark. Every
// diagram takes its colours from here (never hard-coded), so both themes
// stay consistent. Colours are SVG colour texts ("#rrggbb").
#pragma once

#include <array>
#include <string>

#include "inkleaf/mermaid/mermaid.h"

namespace inkleaf::mermaid {

struct Palette {
  bool dark = false;

  // Font: the family named in the SVG and measured by text.h. The SVG names
  // one family only (Qt SVG takes font-family as a single name); characters
  // it lacks (CJK) come from the fallback family in both drawing and measuring.
  std::string font_family = "DejaVu Sans";
  double font_size = 14;        // body text of nodes, edges, messages
  double small_font_size = 12;  // secondary text: cardinalities, axis labels
  double title_font_size = 18;  // diagram titles

  std::string background;   // the page the diagram is meant for (not drawn)
  std::string text;         // general text (titles, free labels)

  // Nodes (flowchart nodes, classes, states, entities, actors, tasks).
  std::string node_fill;
  std::string node_border;
  std::string node_text;
  std::string node_fill_alt;   // a second node fill (class/ER header, alt rows)

  // Edges and their labels.
  std::string line;            // edge strokes and arrow heads
  std::string edge_label_bg;   // box behind an edge label
  std::string edge_label_text;

  // Clusters (subgraphs, composite states, namespaces).
  std::string cluster_fill;
  std::string cluster_border;
  std::string cluster_text;

  // Notes.
  std::string note_fill;
  std::string note_border;
  std::string note_text;

  // Start/end markers of state diagrams, fork/join bars.
  std::string marker_fill;

  // Secondary and tertiary surfaces (e.g. sequence activation boxes, gantt
  // sections, alternating backgrounds).
  std::string secondary_fill;
  std::string tertiary_fill;
  std::string grid;            // axis and grid lines

  // Twelve distinct series colours (pie slices, gantt task kinds), with a
  // text colour readable on each.
  std::array<std::string, 12> series;
  std::string series_text;
  std::string series_border;
};

// The built-in palettes.
const Palette& palette(Theme theme);

}  // namespace inkleaf::mermaid
