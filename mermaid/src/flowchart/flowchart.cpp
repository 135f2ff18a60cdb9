// Flowchart layout and drawing: node shapes sized around their labels,
// laid out by dot with subgraphs as clusters.
#include <algorithm>
#include <cmath>

#include "core/common.h"
#include "core/diagrams.h"
#include "core/graph_draw.h"
#include "core/graph_layout.h"
#include "core/text.h"
#include "flowchart/flowchart_model.h"
#include "flowchart/rich_text.h"

namespace inkleaf::mermaid {

using namespace flowchart;

namespace {

constexpr double kWrapWidth = 200;

// A label as plain lines, or as styled runs for a markdown string.
struct Label {
  TextBlock plain;
  RichText rich;
  bool is_rich = false;
  bool empty() const { return is_rich ? rich.lines.empty() : plain.lines.empty(); }
  double width() const { return is_rich ? rich.width : plain.width; }
  double height() const { return is_rich ? rich.height : plain.height; }
};

Label measure(std::string_view text, double size, bool bold, double wrap) {
  Label l;
  if (is_markdown_string(text)) {
    l.is_rich = true;
    l.rich = measure_rich(text, size, wrap, bold);
  } else {
    l.plain = measure_label(text, size, bold, wrap);
  }
  return l;
}

void draw_label(SvgWriter& w, Point c, const Label& l, const TextStyle& ts) {
  if (l.is_rich) draw_rich(w, c.x, c.y, l.rich, ts);
  else w.text_block(c.x, c.y, l.plain.lines, ts);
}

// A label on a box of its own (edge labels, cluster titles).
void draw_boxed_label(SvgWriter& w, Point c, const Label& l, const TextStyle& ts, const std::string& background,
                      double pad_x, double pad_y) {
  if (!l.is_rich) return draw_label_box(w, c, l.plain, ts, background, pad_x, pad_y);
  double bw = l.width() + 2 * pad_x, bh = l.height() + 2 * pad_y;
  w.rect(c.x - bw / 2, c.y - bh / 2, bw, bh, Paint(background), 2);
  draw_label(w, c, l, ts);
}

struct NodeBox {
  double w = 0, h = 0;
  Label text;
};

NodeBox size_node(const Node& n, const Palette& pal, bool bold) {
  NodeBox b;
  if (n.shape == Shape::SmallCircle || n.shape == Shape::FilledCircle) {
    b.w = b.h = 14;
    return b;
  }
  b.text = measure(n.label, pal.font_size, bold, kWrapWidth);
  double a = b.text.width(), t = b.text.height();
  double w = a + 30, h = t + 20;
  switch (n.shape) {
    case Shape::Rect:
    case Shape::Round:
      break;
    case Shape::Stadium: w = a + h + 10; break;
    case Shape::Subroutine: w += 16; break;
    case Shape::Cylinder: {
      double ry = std::clamp(w / 12, 4.0, 10.0);
      h += 2 * ry;
      break;
    }
    case Shape::Circle: w = h = std::max(std::hypot(a, t) + 14, 40.0); break;
    case Shape::DoubleCircle: w = h = std::max(std::hypot(a, t) + 14, 40.0) + 10; break;
    case Shape::Asymmetric: w += h / 4; break;
    case Shape::Rhombus: {
      double A = a + 16, B = t + 12;
      double r = std::clamp(A / (2 * B), 1.0, 3.0);
      w = A + B * r;
      h = B + A / r;
      break;
    }
    case Shape::Hexagon: w += h / 2; break;
    case Shape::LeanRight:
    case Shape::LeanLeft:
    case Shape::Trapezoid:
    case Shape::TrapezoidAlt: w += h; break;
    case Shape::SmallCircle:
    case Shape::FilledCircle: break;
  }
  b.w = std::max(w, 30.0);
  b.h = h;
  return b;
}

NodeShape outline_of(Shape s) {
  switch (s) {
    case Shape::Circle:
    case Shape::DoubleCircle:
    case Shape::SmallCircle:
    case Shape::FilledCircle: return NodeShape::Circle;
    case Shape::Rhombus: return NodeShape::Diamond;
    case Shape::Hexagon: return NodeShape::Hexagon;
    default: return NodeShape::Box;
  }
}

void draw_shape(SvgWriter& w, Shape shape, Point c, double bw, double bh, const Paint& paint) {
  double l = c.x - bw / 2, r = c.x + bw / 2, t = c.y - bh / 2, b = c.y + bh / 2;
  switch (shape) {
    case Shape::Rect: w.rect(l, t, bw, bh, paint); break;
    case Shape::Round: w.rect(l, t, bw, bh, paint, 5); break;
    case Shape::Stadium: w.rect(l, t, bw, bh, paint, bh / 2); break;
    case Shape::Subroutine:
      w.rect(l, t, bw, bh, paint);
      w.line({l + 8, t}, {l + 8, b}, paint);
      w.line({r - 8, t}, {r - 8, b}, paint);
      break;
    case Shape::Cylinder: {
      double ry = std::clamp((bw - 0) / 12, 4.0, 10.0), rx = bw / 2;
      std::string d = "M" + fmt_num(l) + ',' + fmt_num(t + ry) + " A" + fmt_num(rx) + ',' + fmt_num(ry) + " 0 0 0 " +
                      fmt_num(r) + ',' + fmt_num(t + ry) + " A" + fmt_num(rx) + ',' + fmt_num(ry) + " 0 0 0 " +
                      fmt_num(l) + ',' + fmt_num(t + ry) + " L" + fmt_num(l) + ',' + fmt_num(b - ry) + " A" +
                      fmt_num(rx) + ',' + fmt_num(ry) + " 0 0 0 " + fmt_num(r) + ',' + fmt_num(b - ry) + " L" +
                      fmt_num(r) + ',' + fmt_num(t + ry);
      w.path(d, paint);
      break;
    }
    case Shape::Circle: w.circle(c.x, c.y, bw / 2, paint); break;
    case Shape::DoubleCircle:
      w.circle(c.x, c.y, bw / 2, paint);
      w.circle(c.x, c.y, bw / 2 - 5, paint);
      break;
    case Shape::SmallCircle: w.circle(c.x, c.y, bw / 2, paint); break;
    case Shape::FilledCircle: {
      Paint p = paint;
      p.fill = p.stroke.empty() ? p.fill : p.stroke;
      w.circle(c.x, c.y, bw / 2, p);
      break;
    }
    case Shape::Asymmetric: w.polygon({{l, t}, {r, t}, {r, b}, {l, b}, {l + bh / 4, c.y}}, paint); break;
    case Shape::Rhombus: w.polygon({{c.x, t}, {r, c.y}, {c.x, b}, {l, c.y}}, paint); break;
    case Shape::Hexagon: {
      double m = bh / 4;
      w.polygon({{l + m, t}, {r - m, t}, {r, c.y}, {r - m, b}, {l + m, b}, {l, c.y}}, paint);
      break;
    }
    case Shape::LeanRight: {
      double k = bh / 2;
      w.polygon({{l + k, t}, {r, t}, {r - k, b}, {l, b}}, paint);
      break;
    }
    case Shape::LeanLeft: {
      double k = bh / 2;
      w.polygon({{l, t}, {r - k, t}, {r, b}, {l + k, b}}, paint);
      break;
    }
    case Shape::Trapezoid: {
      double k = bh / 2;
      w.polygon({{l + k, t}, {r - k, t}, {r, b}, {l, b}}, paint);
      break;
    }
    case Shape::TrapezoidAlt: {
      double k = bh / 2;
      w.polygon({{l, t}, {r, t}, {r - k, b}, {l + k, b}}, paint);
      break;
    }
  }
}

Paint paint_of(const StyleProps& s, const std::string& fill, const std::string& stroke, double width) {
  Paint p(s.fill.empty() ? fill : s.fill, s.stroke.empty() ? stroke : s.stroke,
          s.stroke_width >= 0 ? s.stroke_width : width);
  p.dash = s.dash;
  if (s.opacity >= 0) p.fill_opacity = s.opacity;
  return p;
}

bool vertical(Direction d) { return d == Direction::TB || d == Direction::BT; }

}  // namespace

Svg render_flowchart(const Source& src, const Palette& pal) {
  Flowchart fc = flowchart::parse(src);
  const int nsub = int(fc.subgraphs.size());

  std::unordered_map<std::string, int> sub_index;
  for (int i = 0; i < nsub; ++i) sub_index.emplace(fc.subgraphs[i].id, i);

  // A node that only stands for a subgraph (an edge end naming it) is not drawn.
  std::vector<bool> real(fc.nodes.size(), true);
  for (std::size_t i = 0; i < fc.nodes.size(); ++i) {
    const Node& n = fc.nodes[i];
    if (sub_index.count(n.id) && n.label == n.id && n.shape == Shape::Rect && n.classes.empty()) real[i] = false;
  }

  auto inside = [&](int sub, int ancestor) {  // sub is ancestor or below it
    for (int k = 0; sub >= 0 && k <= kMaxNesting + 1; ++k, sub = fc.subgraphs[sub].parent)
      if (sub == ancestor) return true;
    return false;
  };

  GraphSpec spec;
  spec.direction = fc.direction;
  spec.node_sep = 50;
  spec.rank_sep = 50;

  std::vector<int> layout_of(fc.nodes.size(), -1);  // model node -> layout node
  std::vector<NodeBox> boxes;
  std::vector<StyleProps> styles;
  std::vector<int> model_of;
  for (std::size_t i = 0; i < fc.nodes.size(); ++i) {
    if (!real[i]) continue;
    const Node& n = fc.nodes[i];
    StyleProps st = resolve_style(fc.class_defs, n.classes, n.style, true);
    NodeBox b = size_node(n, pal, st.bold);
    GraphNode gn;
    gn.width = b.w;
    gn.height = b.h;
    gn.shape = outline_of(n.shape);
    gn.cluster = n.subgraph;
    layout_of[i] = int(spec.nodes.size());
    spec.nodes.push_back(gn);
    boxes.push_back(std::move(b));
    styles.push_back(st);
    model_of.push_back(int(i));
  }

  // Clusters, and a representative node for each (edges to a subgraph are
  // laid out to that node and clipped at the cluster's border).
  std::vector<Label> titles(nsub);
  std::vector<int> rep(nsub, -1);
  for (int i = 0; i < nsub; ++i) {
    const Subgraph& sg = fc.subgraphs[i];
    GraphCluster gc;
    gc.parent = sg.parent;
    StyleProps st = resolve_style(fc.class_defs, sg.classes, sg.style, false);
    titles[i] = measure(sg.title, pal.font_size, st.bold, 0);
    if (!sg.title.empty()) {
      gc.label_width = titles[i].width() + 16;
      gc.label_height = titles[i].height() + 8;
    }
    spec.clusters.push_back(gc);
  }
  for (std::size_t k = 0; k < spec.nodes.size(); ++k) {
    for (int s = spec.nodes[k].cluster, d = 0; s >= 0 && d <= kMaxNesting + 1; s = fc.subgraphs[s].parent, ++d)
      if (rep[s] < 0) rep[s] = int(k);
  }
  for (int i = nsub - 1; i >= 0; --i) {
    if (rep[i] >= 0) continue;
    // An empty subgraph still gets drawn: a small invisible placeholder.
    GraphNode gn;
    gn.width = std::max(20.0, titles[i].width());
    gn.height = 10;
    gn.cluster = i;
    for (int s = i, d = 0; s >= 0 && d <= kMaxNesting + 1; s = fc.subgraphs[s].parent, ++d)
      if (rep[s] < 0) rep[s] = int(spec.nodes.size());
    spec.nodes.push_back(gn);
    boxes.push_back({});
    styles.push_back({});
    model_of.push_back(-1);
  }

  struct End {
    int node = -1;
    int cluster = -1;
  };
  auto resolve = [&](const std::string& id) {
    End e;
    auto it = fc.node_index.find(id);
    if (it != fc.node_index.end() && real[it->second]) {
      e.node = layout_of[it->second];
      return e;
    }
    auto s = sub_index.find(id);
    if (s != sub_index.end()) {
      e.cluster = s->second;
      e.node = rep[s->second];
    }
    return e;
  };

  std::vector<bool> linked_out(nsub, false);
  std::vector<Label> edge_text(fc.edges.size());
  for (std::size_t i = 0; i < fc.edges.size(); ++i) {
    const Edge& e = fc.edges[i];
    End a = resolve(e.from), b = resolve(e.to);
    if (a.node < 0 || b.node < 0) syntax_error(e.line, "edge end \"" + (a.node < 0 ? e.from : e.to) + "\" is unknown");
    GraphEdge ge;
    ge.tail = a.node;
    ge.head = b.node;
    int ca = spec.nodes[a.node].cluster, cb = spec.nodes[b.node].cluster;
    if (a.cluster >= 0 && !inside(cb, a.cluster)) ge.tail_cluster = a.cluster;
    if (b.cluster >= 0 && !inside(ca, b.cluster)) ge.head_cluster = b.cluster;
    ge.minlen = e.length;
    if (!e.label.empty()) {
      edge_text[i] = measure(e.label, pal.font_size, false, kWrapWidth);
      ge.label_width = edge_text[i].width() + 8;
      ge.label_height = edge_text[i].height() + 4;
    }
    spec.edges.push_back(ge);
    // A subgraph whose members link outside keeps the graph's direction.
    // (An edge to the subgraph itself is not a member's link.)
    int ea = a.cluster >= 0 ? fc.subgraphs[a.cluster].parent : ca;
    int eb = b.cluster >= 0 ? fc.subgraphs[b.cluster].parent : cb;
    for (int s = ea, d = 0; s >= 0 && d <= kMaxNesting + 1; s = fc.subgraphs[s].parent, ++d)
      if (!inside(eb, s)) linked_out[s] = true;
    for (int s = eb, d = 0; s >= 0 && d <= kMaxNesting + 1; s = fc.subgraphs[s].parent, ++d)
      if (!inside(ea, s)) linked_out[s] = true;
  }
  for (int i = 0; i < nsub; ++i) {
    const Subgraph& sg = fc.subgraphs[i];
    spec.clusters[i].same_rank = sg.has_direction && !linked_out[i] && vertical(sg.direction) != vertical(fc.direction);
  }

  GraphLayout lay = layout_graph(spec);

  SvgWriter w;
  TitledFrame frame = begin_titled(w, src.title, lay.width, lay.height, pal);

  for (int i = 0; i < nsub; ++i) {
    const Box& bx = lay.clusters[i];
    StyleProps st = resolve_style(fc.class_defs, fc.subgraphs[i].classes, fc.subgraphs[i].style, false);
    w.rect(bx.x, bx.y, bx.w, bx.h, paint_of(st, pal.cluster_fill, pal.cluster_border, 1));
  }
  std::vector<StyleProps> edge_styles(fc.edges.size());
  for (std::size_t i = 0; i < fc.edges.size(); ++i) {
    const Edge& e = fc.edges[i];
    if (e.stroke == Stroke::Invisible) continue;
    StyleProps st = fc.default_link_style;
    auto ls = fc.link_styles.find(int(i));
    if (ls != fc.link_styles.end()) st.merge(ls->second);
    edge_styles[i] = st;
    EdgeStyle es;
    es.color = st.stroke.empty() ? pal.line : st.stroke;
    es.width = e.stroke == Stroke::Thick ? 3.5 : e.stroke == Stroke::Dotted ? 2 : 1.5;
    if (st.stroke_width >= 0) es.width = st.stroke_width;
    es.dash = !st.dash.empty() ? st.dash : e.stroke == Stroke::Dotted ? "3 3" : "";
    es.at_head = e.head;
    es.at_tail = e.tail_head;
    es.arrow_size = e.stroke == Stroke::Thick ? 12 : 10;
    es.hollow_fill = pal.background;
    draw_edge(w, lay.edges[i].points, es);
  }

  // Titles over the edges, on the cluster's own fill, so a line passing
  // through the title band does not cross the text.
  for (int i = 0; i < nsub; ++i) {
    if (fc.subgraphs[i].title.empty()) continue;
    const Box& bx = lay.clusters[i];
    StyleProps st = resolve_style(fc.class_defs, fc.subgraphs[i].classes, fc.subgraphs[i].style, false);
    TextStyle ts = label_style(pal, pal.font_size, st.fill.empty() && st.color.empty() ? pal.cluster_text
                                                                               : text_color_on(st.fill, st.color, pal));
    ts.bold = st.bold;
    Paint bg(st.fill.empty() ? pal.cluster_fill : st.fill);
    if (st.opacity >= 0) bg.fill_opacity = st.opacity;
    draw_boxed_label(w, {bx.x + bx.w / 2, bx.y + 4 + titles[i].height() / 2}, titles[i], ts, bg.fill, 3, 1);
  }

  for (std::size_t k = 0; k < spec.nodes.size(); ++k) {
    int m = model_of[k];
    if (m < 0) continue;
    const Node& n = fc.nodes[m];
    const StyleProps& st = styles[k];
    Paint paint = paint_of(st, pal.node_fill, pal.node_border, 1);
    if (n.shape == Shape::SmallCircle || n.shape == Shape::FilledCircle) {
      paint.fill = st.fill.empty() ? pal.marker_fill : st.fill;
      paint.stroke = st.stroke.empty() ? pal.marker_fill : st.stroke;
    }
    draw_shape(w, n.shape, lay.nodes[k], spec.nodes[k].width, spec.nodes[k].height, paint);
    if (!boxes[k].text.empty()) {
      TextStyle ts = label_style(pal, pal.font_size, text_color_on(st.fill, st.color, pal));
      ts.bold = st.bold;
      ts.italic = st.italic;
      draw_label(w, lay.nodes[k], boxes[k].text, ts);
    }
  }

  for (std::size_t i = 0; i < fc.edges.size(); ++i) {
    if (fc.edges[i].label.empty() || fc.edges[i].stroke == Stroke::Invisible || !lay.edges[i].has_label) continue;
    TextStyle ts = label_style(pal, pal.font_size, edge_styles[i].color.empty() ? pal.edge_label_text : edge_styles[i].color);
    draw_boxed_label(w, lay.edges[i].label, edge_text[i], ts, pal.edge_label_bg, 4, 2);
  }

  return end_titled(w, frame);
}

}  // namespace inkleaf::mermaid
