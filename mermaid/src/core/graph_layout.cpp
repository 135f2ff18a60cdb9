#include "core/graph_layout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/types.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/common.h"

extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
}

namespace inkleaf::mermaid {

namespace {

std::mutex& graphviz_mutex() {
  static std::mutex m;
  return m;
}

int silent_error(char*) { return 0; }

GVC_t* context() {
  static GVC_t* gvc = [] {
    static lt_symlist_t builtins[] = {
        {"gvplugin_dot_layout_LTX_library", static_cast<void*>(&gvplugin_dot_layout_LTX_library)},
        {nullptr, nullptr}};
    agseterr(AGMAX);
    agseterrf(silent_error);
    return gvContextPlugins(builtins, 0);
  }();
  return gvc;
}

char* cs(const char* s) { return const_cast<char*>(s); }

std::string inches(double pt) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", std::max(0.0, pt) / 72.0);
  return buf;
}

std::string label_html(double w, double h) {
  int iw = int(std::ceil(std::min(std::max(w, 1.0), 60000.0)));
  int ih = int(std::ceil(std::min(std::max(h, 1.0), 60000.0)));
  return "<TABLE BORDER=\"0\" CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\"><TR><TD FIXEDSIZE=\"TRUE\" WIDTH=\"" +
         std::to_string(iw) + "\" HEIGHT=\"" + std::to_string(ih) + "\"></TD></TR></TABLE>";
}

const char* shape_name(NodeShape s) {
  switch (s) {
    case NodeShape::Box: return "box";
    case NodeShape::Ellipse: return "ellipse";
    case NodeShape::Circle: return "ellipse";
    case NodeShape::Diamond: return "diamond";
    case NodeShape::Hexagon: return "hexagon";
  }
  return "box";
}

const char* rankdir(Direction d) {
  switch (d) {
    case Direction::TB: return "TB";
    case Direction::BT: return "BT";
    case Direction::LR: return "LR";
    case Direction::RL: return "RL";
  }
  return "TB";
}

double finite_or(double v, double d) { return std::isfinite(v) ? v : d; }

struct GraphGuard {
  GVC_t* gvc;
  Agraph_t* g;
  bool laid_out = false;
  ~GraphGuard() {
    if (laid_out) gvFreeLayout(gvc, g);
    agclose(g);
  }
};

}  // namespace

Point bezier_midpoint(const std::vector<Point>& pts) {
  if (pts.empty()) return {};
  if (pts.size() < 4) return pts[pts.size() / 2];
  std::size_t segs = (pts.size() - 1) / 3;
  std::size_t s = segs / 2;
  const Point* p = &pts[s * 3];
  double t = (segs % 2 == 1) ? 0.5 : 0.0;
  double u = 1 - t;
  return {u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
          u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

namespace {
GraphLayout run_dot(GVC_t* gvc, const GraphSpec& spec);
}  // namespace

std::size_t layout_work(const GraphSpec& spec) {
  const std::size_t n = spec.nodes.size();
  std::vector<std::vector<std::pair<int, int>>> out(n);  // (head, minlen)
  for (const GraphEdge& e : spec.edges) {
    if (!e.constraint || e.tail < 0 || e.head < 0 || std::size_t(e.tail) >= n || std::size_t(e.head) >= n) continue;
    if (e.tail != e.head) out[e.tail].push_back({e.head, std::clamp(e.minlen, 0, 10)});
  }
  // Iterative DFS: edges to a node on the stack are back edges (reversed).
  enum : char { kNew, kOnStack, kDone };
  std::vector<char> state(n, kNew);
  std::vector<std::vector<std::pair<int, int>>> dag(n);
  std::vector<std::pair<int, std::size_t>> stack;
  for (std::size_t root = 0; root < n; ++root) {
    if (state[root] != kNew) continue;
    stack.push_back({int(root), 0});
    state[root] = kOnStack;
    while (!stack.empty()) {
      auto& [v, i] = stack.back();
      if (i < out[v].size()) {
        auto [h, len] = out[v][i++];
        if (state[h] == kOnStack) {
          dag[h].push_back({v, len});
        } else {
          dag[v].push_back({h, len});
          if (state[h] == kNew) {
            state[h] = kOnStack;
            stack.push_back({h, 0});
          }
        }
      } else {
        state[v] = kDone;
        stack.pop_back();
      }
    }
  }
  // Longest-path ranks in topological order (Kahn).
  std::vector<int> indeg(n, 0), rank(n, 0), queue;
  for (const auto& adj : dag)
    for (auto [h, len] : adj) ++indeg[h];
  for (std::size_t v = 0; v < n; ++v)
    if (indeg[v] == 0) queue.push_back(int(v));
  for (std::size_t qi = 0; qi < queue.size(); ++qi) {
    int v = queue[qi];
    for (auto [h, len] : dag[v]) {
      rank[h] = std::max(rank[h], rank[v] + len);
      if (--indeg[h] == 0) queue.push_back(h);
    }
  }
  std::size_t work = n;
  for (const GraphEdge& e : spec.edges) {
    if (e.tail < 0 || e.head < 0 || std::size_t(e.tail) >= n || std::size_t(e.head) >= n) continue;
    int span = std::abs(rank[e.head] - rank[e.tail]);
    work += std::size_t(std::max(span - 1, 0)) + 1;
  }
  return work;
}

GraphLayout layout_graph(const GraphSpec& spec) {
  check_node_count(spec.nodes.size());
  check_edge_count(spec.edges.size());
  for (const auto& e : spec.edges)
    if (e.tail < 0 || e.head < 0 || std::size_t(e.tail) >= spec.nodes.size() || std::size_t(e.head) >= spec.nodes.size())
      diagram_error("internal error: edge end out of range");
  if (spec.clusters.size() > kMaxClusters)
    diagram_error("too many " + std::string(spec.cluster_name) + " (" + std::to_string(spec.clusters.size()) +
                  ", the limit is " + std::to_string(kMaxClusters) + ")");
  if (std::size_t work = layout_work(spec); work > kMaxLayoutWork)
    diagram_error("diagram too complex to lay out (" + std::to_string(work) + " layout items, the limit is " +
                  std::to_string(kMaxLayoutWork) + ")");

  std::lock_guard<std::mutex> lock(graphviz_mutex());
  GVC_t* gvc = context();
  if (!gvc) diagram_error("graph layout is not available");
  return run_dot(gvc, spec);
}

namespace {

GraphLayout run_dot(GVC_t* gvc, const GraphSpec& spec) {
  Agraph_t* g = agopen(cs("g"), Agdirected, nullptr);
  if (!g) diagram_error("graph layout is not available");
  GraphGuard guard{gvc, g};

  std::size_t size = spec.nodes.size() + spec.edges.size();
  bool any_cluster_edge = false;
  bool any_same_rank = false;
  for (const auto& e : spec.edges) any_cluster_edge |= e.tail_cluster >= 0 || e.head_cluster >= 0;
  for (const auto& c : spec.clusters) any_same_rank |= c.same_rank;

  agattr(g, AGRAPH, cs("rankdir"), cs(rankdir(spec.direction)));
  agattr(g, AGRAPH, cs("nodesep"), cs(inches(spec.node_sep).c_str()));
  agattr(g, AGRAPH, cs("ranksep"), cs(inches(spec.rank_sep).c_str()));
  agattr(g, AGRAPH, cs("margin"), cs("0"));
  if (any_cluster_edge) agattr(g, AGRAPH, cs("compound"), cs("true"));
  if (any_same_rank) agattr(g, AGRAPH, cs("newrank"), cs("true"));
  // Keep big graphs quick: fewer crossing-minimisation and network-simplex
  // passes. Small graphs get the full quality passes.
  if (size > 200) {
    agattr(g, AGRAPH, cs("mclimit"), cs(size > 1500 ? "0.05" : "0.3"));
    agattr(g, AGRAPH, cs("nslimit"), cs("2"));
    agattr(g, AGRAPH, cs("nslimit1"), cs("2"));
    agattr(g, AGRAPH, cs("searchsize"), cs("10"));
  }
  agattr(g, AGRAPH, cs("label"), cs(""));

  Agsym_t* n_shape = agattr(g, AGNODE, cs("shape"), cs("box"));
  Agsym_t* n_width = agattr(g, AGNODE, cs("width"), cs("0.75"));
  Agsym_t* n_height = agattr(g, AGNODE, cs("height"), cs("0.5"));
  agattr(g, AGNODE, cs("fixedsize"), cs("true"));
  agattr(g, AGNODE, cs("label"), cs(""));
  agattr(g, AGNODE, cs("margin"), cs("0"));

  agattr(g, AGEDGE, cs("dir"), cs("none"));
  Agsym_t* e_label = agattr(g, AGEDGE, cs("label"), cs(""));
  Agsym_t* e_constraint = agattr(g, AGEDGE, cs("constraint"), cs("true"));
  Agsym_t* e_minlen = agattr(g, AGEDGE, cs("minlen"), cs("1"));
  Agsym_t* e_weight = agattr(g, AGEDGE, cs("weight"), cs("1"));
  Agsym_t* e_lhead = any_cluster_edge ? agattr(g, AGEDGE, cs("lhead"), cs("")) : nullptr;
  Agsym_t* e_ltail = any_cluster_edge ? agattr(g, AGEDGE, cs("ltail"), cs("")) : nullptr;

  // Clusters, parents first.
  std::vector<Agraph_t*> clusters(spec.clusters.size(), nullptr);
  std::vector<Agraph_t*> same_rank(spec.clusters.size(), nullptr);
  for (std::size_t i = 0; i < spec.clusters.size(); ++i) {
    const GraphCluster& c = spec.clusters[i];
    Agraph_t* parent = g;
    if (c.parent >= 0 && std::size_t(c.parent) < i) parent = clusters[c.parent];
    std::string name = "cluster_" + std::to_string(i);
    Agraph_t* sg = agsubg(parent, cs(name.c_str()), 1);
    clusters[i] = sg;
    if (c.label_width > 0 && c.label_height > 0) {
      std::string html = label_html(c.label_width, c.label_height);
      agsafeset(sg, cs("label"), agstrdup_html(g, cs(html.c_str())), cs(""));
    }
    agsafeset(sg, cs("margin"), cs("12"), cs(""));
    if (c.same_rank) {
      std::string rn = "rank_" + std::to_string(i);
      same_rank[i] = agsubg(sg, cs(rn.c_str()), 1);
      agsafeset(same_rank[i], cs("rank"), cs("same"), cs(""));
    }
  }

  std::vector<Agnode_t*> nodes(spec.nodes.size(), nullptr);
  for (std::size_t i = 0; i < spec.nodes.size(); ++i) {
    const GraphNode& n = spec.nodes[i];
    Agraph_t* owner = g;
    if (n.cluster >= 0 && std::size_t(n.cluster) < clusters.size())
      owner = same_rank[n.cluster] ? same_rank[n.cluster] : clusters[n.cluster];
    std::string name = "n" + std::to_string(i);
    Agnode_t* an = agnode(owner, cs(name.c_str()), 1);
    nodes[i] = an;
    double w = finite_or(n.width, 10), h = finite_or(n.height, 10);
    if (n.shape == NodeShape::Circle) w = h = std::max(w, h);
    agxset(an, n_shape, cs(shape_name(n.shape)));
    agxset(an, n_width, cs(inches(std::clamp(w, 1.0, 20000.0)).c_str()));
    agxset(an, n_height, cs(inches(std::clamp(h, 1.0, 20000.0)).c_str()));
  }

  std::vector<Agedge_t*> edges(spec.edges.size(), nullptr);
  for (std::size_t i = 0; i < spec.edges.size(); ++i) {
    const GraphEdge& e = spec.edges[i];
    std::string name = "e" + std::to_string(i);
    Agedge_t* ae = agedge(g, nodes[e.tail], nodes[e.head], cs(name.c_str()), 1);
    edges[i] = ae;
    if (!ae) continue;
    if (e.label_width > 0 && e.label_height > 0) {
      std::string html = label_html(e.label_width, e.label_height);
      agxset(ae, e_label, agstrdup_html(g, cs(html.c_str())));
    }
    if (!e.constraint) agxset(ae, e_constraint, cs("false"));
    // An edge clipped at a cluster's border needs a rank more, or its end
    // outside lands right on the border.
    int minlen = std::clamp(e.minlen, 0, 10) + ((e.head_cluster >= 0 || e.tail_cluster >= 0) ? 1 : 0);
    if (minlen != 1) agxset(ae, e_minlen, cs(std::to_string(minlen).c_str()));
    if (e.weight != 1) agxset(ae, e_weight, cs(std::to_string(int(std::clamp(e.weight, 0.0, 1000.0))).c_str()));
    if (e.head_cluster >= 0 && std::size_t(e.head_cluster) < clusters.size() && e_lhead)
      agxset(ae, e_lhead, agnameof(clusters[e.head_cluster]));
    if (e.tail_cluster >= 0 && std::size_t(e.tail_cluster) < clusters.size() && e_ltail)
      agxset(ae, e_ltail, agnameof(clusters[e.tail_cluster]));
  }

  if (gvLayout(gvc, g, "dot") != 0) diagram_error("graph layout failed");
  guard.laid_out = true;

  boxf bb = GD_bb(g);
  double m = spec.margin;
  auto tx = [&](pointf p) { return Point{p.x - bb.LL.x + m, bb.UR.y - p.y + m}; };

  GraphLayout out;
  out.width = (bb.UR.x - bb.LL.x) + 2 * m;
  out.height = (bb.UR.y - bb.LL.y) + 2 * m;
  out.nodes.resize(spec.nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) out.nodes[i] = tx(ND_coord(nodes[i]));

  out.edges.resize(spec.edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    Agedge_t* ae = edges[i];
    EdgeRoute& r = out.edges[i];
    if (ae && ED_spl(ae)) {
      splines* spl = ED_spl(ae);
      for (int b = 0; b < spl->size; ++b) {
        bezier& bz = spl->list[b];
        for (int k = 0; k < bz.size; ++k) {
          if (b > 0 && k == 0) continue;  // pieces join end to start
          r.points.push_back(tx(bz.list[k]));
        }
      }
    }
    // dot may hand a reversed edge's curve back head first.
    if (r.points.size() >= 2) {
      Point t = out.nodes[spec.edges[i].tail], h = out.nodes[spec.edges[i].head];
      auto d2 = [](Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
      if (spec.edges[i].tail != spec.edges[i].head &&
          d2(r.points.front(), t) + d2(r.points.back(), h) > d2(r.points.front(), h) + d2(r.points.back(), t))
        std::reverse(r.points.begin(), r.points.end());
    }
    if (r.points.size() < 4 || (r.points.size() - 1) % 3 != 0) {
      // No usable curve: a straight cubic between the centres.
      Point a = out.nodes[spec.edges[i].tail], b = out.nodes[spec.edges[i].head];
      if (!r.points.empty()) {
        a = r.points.front();
        b = r.points.back();
      }
      r.points = {a, {a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3}, {a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3}, b};
    }
    if (ae && ED_label(ae) && ED_label(ae)->set) {
      r.has_label = true;
      r.label = tx(ED_label(ae)->pos);
    } else if (spec.edges[i].label_width > 0) {
      r.has_label = true;
      r.label = bezier_midpoint(r.points);
    }
  }

  out.clusters.resize(spec.clusters.size());
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    boxf cb = GD_bb(clusters[i]);
    Point tl = tx({cb.LL.x, cb.UR.y});
    out.clusters[i] = {tl.x, tl.y, cb.UR.x - cb.LL.x, cb.UR.y - cb.LL.y};
  }
  return out;
}

}  // namespace

}  // namespace inkleaf::mermaid
