// The diagrams, as inline SVG. The neighbourhood of a record page: the record's owners in a
// row above it, its members in a row below, each box a link to its record page and each
// connection an arrow from owner to member. A drawing of the overview: its records in layers,
// owners above their members (a record one step below the nearest owner in the drawing), at
// most kOverviewColumns boxes a row, each connection an arrow labelled with its key field. Every
// coordinate is a whole number computed here, so the same schema gives the same bytes on every
// machine, and nothing beyond the page's own stylesheet is needed to show it.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "docsite/overview.h"
#include "docsite/pages.h"
#include "docsite/text.h"

namespace docsite {

using namespace std::string_view_literals;

namespace {

constexpr unsigned kBoxWidth = 232;  // 31 characters of 12-pixel monospace, and a margin
constexpr unsigned kBoxHeight = 36;
constexpr unsigned kGap = 16;     // between boxes of one row
constexpr unsigned kRowGap = 48;  // between rows, where the arrows run
constexpr unsigned kMargin = 8;
constexpr unsigned kMostBoxes = 6;     // in one row; past that the last box counts the rest
constexpr std::size_t kLongName = 28;  // longer names are fitted to the box

// The boxes of one row: the first `shown` neighbours, and a box for the rest when `more`.
struct Row {
  std::span<const std::uint32_t> connections;
  std::size_t shown;
  std::size_t more;
  unsigned y;
  std::size_t boxes() const { return shown + (more > 0 ? 1 : 0); }
};

Row make_row(std::span<const std::uint32_t> connections) {
  Row row{connections, connections.size(), 0, 0};
  if (connections.size() > kMostBoxes) {
    row.shown = kMostBoxes - 1;
    row.more = connections.size() - row.shown;
  }
  return row;
}

void append_attribute(std::string& out, std::string_view name, std::uint64_t value) {
  out += ' ';
  out += name;
  out += "=\""sv;
  append_number(out, value);
  out += '"';
}

void append_box(std::string& out, std::string_view css_class, unsigned x, unsigned y,
                std::string_view label) {
  out += "<rect class=\""sv;
  out += css_class;
  out += '"';
  append_attribute(out, "x", x);
  append_attribute(out, "y", y);
  append_attribute(out, "width", kBoxWidth);
  append_attribute(out, "height", kBoxHeight);
  out += " rx=\"4\"/><text"sv;
  append_attribute(out, "x", x + kBoxWidth / 2);
  append_attribute(out, "y", y + kBoxHeight / 2 + 4);
  if (label.size() > kLongName) {
    append_attribute(out, "textLength", kBoxWidth - 12);
    out += " lengthAdjust=\"spacingAndGlyphs\""sv;
  }
  out += '>';
  append_html(out, label);
  out += "</text>"sv;
}

std::string_view record_extension(DiagramHome home) {
  return home == DiagramHome::html_page ? ".html"sv : ".md"sv;
}

// The rest of the opening tag; a file of its own carries its styles after it.
void end_opening_tag(std::string& out, DiagramHome home) {
  out += "\">\n"sv;
  if (home == DiagramHome::html_page) return;
  out += "<style>\n"sv;
  out += kDiagramStyle;
  out += "</style>\n"sv;
}

void append_arrow(std::string& out, unsigned x1, unsigned y1, unsigned x2, unsigned y2, bool more) {
  out += more ? "<line class=\"edge more\"" : "<line class=\"edge\"";
  append_attribute(out, "x1", x1);
  append_attribute(out, "y1", y1);
  append_attribute(out, "x2", x2);
  append_attribute(out, "y2", y2);
  out += " marker-end=\"url(#arrow)\"/>\n"sv;
}

}  // namespace

void neighbourhood_diagram(std::string& out, const Schema& schema, const Neighbours& neighbours,
                           std::uint32_t number, DiagramHome home) {
  const Record& record = schema.records[number];
  Row owners = make_row(neighbours.owners_of[number]);
  Row members = make_row(neighbours.members_of[number]);
  std::size_t columns = std::max<std::size_t>({1, owners.boxes(), members.boxes()});
  unsigned width = 2 * kMargin + static_cast<unsigned>(columns) * (kBoxWidth + kGap) - kGap;
  unsigned row_step = kBoxHeight + kRowGap;
  unsigned self_y = kMargin + (owners.boxes() > 0 ? row_step : 0);
  owners.y = kMargin;
  members.y = self_y + row_step;
  unsigned height = (members.boxes() > 0 ? members.y : self_y) + kBoxHeight + kMargin;
  auto row_x = [&](const Row& row, std::size_t i) {
    unsigned left = (width - (static_cast<unsigned>(row.boxes()) * (kBoxWidth + kGap) - kGap)) / 2;
    return left + static_cast<unsigned>(i) * (kBoxWidth + kGap);
  };
  unsigned self_x = (width - kBoxWidth) / 2;
  unsigned centre = width / 2;

  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"neighbourhood\""sv;
  append_attribute(out, "width", width);
  append_attribute(out, "height", height);
  out += " viewBox=\"0 0 "sv;
  append_number(out, width);
  out += ' ';
  append_number(out, height);
  out += "\" role=\"group\" aria-label=\""sv;
  append_html(out, record.name);
  out += ", its owners and its members"sv;
  end_opening_tag(out, home);
  out +=
      "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" "
      "markerWidth=\"8\" markerHeight=\"8\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\"/>"
      "</marker></defs>\n"sv;

  // The arrows first, so that the boxes cover their ends.
  for (std::size_t i = 0; i < owners.boxes(); ++i)
    append_arrow(out, row_x(owners, i) + kBoxWidth / 2, owners.y + kBoxHeight, centre, self_y,
                 i == owners.shown);
  for (std::size_t i = 0; i < members.boxes(); ++i)
    append_arrow(out, centre, self_y + kBoxHeight, row_x(members, i) + kBoxWidth / 2, members.y,
                 i == members.shown);

  for (const Row* row : {&owners, &members}) {
    bool owner_row = row == &owners;
    for (std::size_t i = 0; i < row->shown; ++i) {
      std::uint32_t c = row->connections[i];
      const Connection& connection = schema.connections[c];
      std::uint32_t other = owner_row ? connection.owner : connection.member;
      out += "<a href=\""sv;
      append_record_href(out, "../", other, record_extension(home));
      out += "\"><title>"sv;
      out += owner_row ? "Owner " : "Member ";
      append_html(out, schema.records[other].name);
      out += " through connection "sv;
      append_number(out, c);
      if (connection.key_field) {
        out += ", keyed on "sv;
        append_html(out, schema.records[connection.member].fields[*connection.key_field].name);
      }
      out += "</title>"sv;
      append_box(out, owner_row ? "owner" : "member", row_x(*row, i), row->y,
                 schema.records[other].name);
      out += "</a>\n"sv;
    }
    if (row->more > 0) {
      std::string label =
          "+" + std::to_string(row->more) + (owner_row ? " more owners" : " more members");
      // The list on the record's page names them all.
      if (home == DiagramHome::html_page) {
        out += owner_row ? "<a href=\"#owners\">" : "<a href=\"#members\">";
      } else {
        out += "<a href=\""sv;
        append_record_href(out, "../", number, record_extension(home));
        out += "\">"sv;
      }
      append_box(out, "more", row_x(*row, row->shown), row->y, label);
      out += "</a>\n"sv;
    }
  }
  append_box(out, "self", self_x, self_y, record.name);
  out += "\n</svg>\n"sv;
}

namespace {

constexpr unsigned kOverviewColumns = 4;

// Where each record of a drawing stands, by its position in the drawing.
struct Placed {
  std::uint32_t record;
  unsigned x = 0, y = 0;
};

// The position in the drawing of record `r`, or -1 when another drawing holds it.
int place_of(std::span<const std::uint32_t> records, std::uint32_t r) {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i] == r) return static_cast<int>(i);
  return -1;
}

// The layers: a record without an owner in the drawing (or the first not yet reached, where
// owners go round in a circle) on layer 0, every other one below the nearest such owner.
std::vector<unsigned> layers_of(const SiteView& site, std::span<const std::uint32_t> records) {
  const std::size_t n = records.size();
  std::vector<unsigned> layer(n, 0);
  std::vector<bool> reached(n, false);
  std::vector<std::size_t> queue;
  queue.reserve(n);
  auto walk_from = [&](std::size_t root) {
    reached[root] = true;
    std::size_t next = queue.size();
    queue.push_back(root);
    for (; next < queue.size(); ++next) {
      const std::size_t at = queue[next];
      for (std::uint32_t c : site.neighbours.members_of[records[at]]) {
        const int member = place_of(records, site.schema.connections[c].member);
        if (member < 0 || reached[static_cast<std::size_t>(member)]) continue;
        reached[static_cast<std::size_t>(member)] = true;
        layer[static_cast<std::size_t>(member)] = layer[at] + 1;
        queue.push_back(static_cast<std::size_t>(member));
      }
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    bool owned = false;
    for (std::uint32_t c : site.neighbours.owners_of[records[i]]) {
      const std::uint32_t owner = site.schema.connections[c].owner;
      owned = owned || (owner != records[i] && place_of(records, owner) >= 0);
    }
    if (!owned && !reached[i]) walk_from(i);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!reached[i]) walk_from(i);
  return layer;
}

}  // namespace

namespace {

// A row of a drawing: where its boxes stand, `count` of them from `first_x` on.
struct RowSpan {
  unsigned y, first_x, count;
};

constexpr unsigned kStep = kBoxWidth + kGap;  // from a box to the next in its row

// Where a line may cross `row` from the band above it to the band below without touching a
// box: the middle of a gap between two of its boxes, or the room beside its first or last
// box; the one nearest `toward` (the leftmost of two as near).
unsigned passage(const RowSpan& row, unsigned width, unsigned toward) {
  const unsigned end = row.first_x + row.count * kStep - kGap;
  unsigned best = row.first_x - std::min(kGap, row.first_x) / 2;
  auto consider = [&](unsigned x) {
    const auto distance = [toward](unsigned a) { return a > toward ? a - toward : toward - a; };
    if (distance(x) < distance(best)) best = x;
  };
  for (unsigned k = 1; k < row.count; ++k)
    consider(row.first_x + k * kStep - kGap / 2);
  consider(end + std::min(kGap, width - end) / 2);
  return best;
}

struct Point {
  unsigned x, y;
  bool operator==(const Point&) const = default;
};

// The bands between rows, where lines run across: below row r and above it.
unsigned band_below(const RowSpan& row) {
  return row.y + kBoxHeight + kRowGap / 2;
}
unsigned band_above(const RowSpan& row) {
  return row.y - kRowGap / 2;
}

// Lanes: arrows that share a band or a passage run a few pixels apart, each in the lane its
// number gives, so that each can be followed. Within a band of kRowGap and a gap of kGap.
constexpr int kBandLanes[] = {0, -8, 8, -16, 16};
constexpr int kPassageLanes[] = {0, -3, 3};
static_assert(16 < kRowGap / 2 && 3 < kGap / 2 && 3 < kMargin / 2,
              "every lane stays clear of the boxes and within the drawing");

// The way of an arrow from the box in row `from` at `start` to the box in row `to` at `end`
// (points spread along the sides they leave and enter), when a straight line would cross
// other boxes: along the bands between rows and through each row between them at its passage
// nearest the arrow's end, in the lanes of `lane`, so that it touches no box but its own two.
// Down or up, or for two boxes of one row not side by side, out below the row and back up
// into it.
std::vector<Point> route(std::span<const RowSpan> rows, unsigned width, std::size_t from,
                         std::size_t to, Point start, Point end, unsigned lane) {
  const int band_lane = kBandLanes[lane % std::size(kBandLanes)];
  const int passage_lane = kPassageLanes[lane % std::size(kPassageLanes)];
  auto in_band = [band_lane](unsigned y) {
    return static_cast<unsigned>(static_cast<int>(y) + band_lane);
  };
  auto in_passage = [passage_lane](unsigned x) {
    return static_cast<unsigned>(static_cast<int>(x) + passage_lane);
  };
  std::vector<Point> way{start};
  auto go = [&way](Point p) {
    // A point on the line of the last two is not a bend: it moves the last one instead.
    if (p == way.back()) return;
    if (way.size() >= 2) {
      const Point a = way[way.size() - 2], b = way.back();
      if ((a.x == b.x && b.x == p.x) || (a.y == b.y && b.y == p.y)) {
        way.back() = p;
        return;
      }
    }
    way.push_back(p);
  };
  unsigned x = start.x;
  if (to >= from) {
    unsigned band = in_band(band_below(rows[from]));
    go({x, band});
    for (std::size_t r = from + 1; r < to; ++r) {
      x = in_passage(passage(rows[r], width, end.x));
      go({x, band});
      band = in_band(band_below(rows[r]));
      go({x, band});
    }
    go({end.x, band});
  } else {
    unsigned band = in_band(band_above(rows[from]));
    go({x, band});
    for (std::size_t r = from - 1; r > to; --r) {
      x = in_passage(passage(rows[r], width, end.x));
      go({x, band});
      band = in_band(band_above(rows[r]));
      go({x, band});
    }
    go({end.x, band});
  }
  go(end);
  return way;
}

}  // namespace

void overview_diagram(std::string& out, const SiteView& site, std::size_t drawing,
                      std::string_view to_records, DiagramHome home) {
  const Schema& schema = site.schema;
  const std::span<const std::uint32_t> records = site.overview.records_of(drawing);
  const std::vector<unsigned> layer = layers_of(site, records);
  // Rows: each layer's records in the drawing's order, kOverviewColumns a row, each row
  // centred.
  std::vector<Placed> placed(records.size());
  std::vector<std::size_t> row_of(records.size()), column_of(records.size());
  std::vector<RowSpan> rows;
  const unsigned width = 2 * kMargin + kOverviewColumns * kStep - kGap;
  const unsigned deepest = layer.empty() ? 0 : *std::max_element(layer.begin(), layer.end());
  std::vector<std::size_t> row_members;
  for (unsigned l = 0; l <= deepest && !records.empty(); ++l) {
    row_members.clear();
    for (std::size_t i = 0; i < records.size(); ++i)
      if (layer[i] == l) row_members.push_back(i);
    for (std::size_t first = 0; first < row_members.size(); first += kOverviewColumns) {
      const auto count = static_cast<unsigned>(
          std::min<std::size_t>(kOverviewColumns, row_members.size() - first));
      const unsigned row_width = count * kStep - kGap;
      const RowSpan row{kMargin + static_cast<unsigned>(rows.size()) * (kBoxHeight + kRowGap),
                        (width - row_width) / 2, count};
      for (unsigned k = 0; k < count; ++k) {
        const std::size_t i = row_members[first + k];
        placed[i] = {records[i], row.first_x + k * kStep, row.y};
        row_of[i] = rows.size();
        column_of[i] = k;
      }
      rows.push_back(row);
    }
  }
  const auto row_count = static_cast<unsigned>(rows.size());
  unsigned height =
      rows.empty() ? 2 * kMargin : 2 * kMargin + row_count * (kBoxHeight + kRowGap) - kRowGap;

  // Each arrow of the drawing: its owner's and its member's positions in it, and the
  // connection.
  auto for_each_arrow = [&](auto&& visit) {
    for (std::size_t i = 0; i < records.size(); ++i)
      for (std::uint32_t c : site.neighbours.members_of[records[i]]) {
        const Connection& connection = schema.connections[c];
        const int at = place_of(records, connection.member);
        if (at < 0 || connection.member == connection.owner) continue;
        visit(i, static_cast<std::size_t>(at), connection);
      }
  };
  // Neighbouring rows, or neighbours in a row: a straight line crosses no other box.
  auto straight = [&](std::size_t i, std::size_t m) {
    const std::size_t from = row_of[i], to = row_of[m];
    return to + 1 == from || from + 1 == to ||
           (from == to && (column_of[i] + 1 == column_of[m] || column_of[m] + 1 == column_of[i]));
  };
  // The other arrows leave and enter their boxes at points spread along the side, so that no
  // two share their first or last stretch (where the label stands).
  std::vector<unsigned> departures(records.size()), arrivals(records.size());
  for_each_arrow([&](std::size_t i, std::size_t m, const Connection&) {
    if (straight(i, m)) return;
    ++departures[i];
    ++arrivals[m];
  });
  auto spread = [](const Placed& box, unsigned k, unsigned n) {
    return box.x + kBoxWidth * (k + 1) / (n + 1);
  };
  std::vector<unsigned> departed(records.size()), arrived(records.size());
  unsigned routed = 0;  // the arrows routed so far: each the next lane

  // The arrows first, so that the boxes cover their ends; then the key fields' names on them.
  std::string edges, labels;
  for_each_arrow([&](std::size_t i, std::size_t m, const Connection& connection) {
    const Placed& owner = placed[i];
    const Placed& member = placed[m];
    const std::size_t from = row_of[i], to = row_of[m];
    Point label_from, label_to;  // the part of the arrow its label stands beside
    if (straight(i, m)) {
      unsigned x1 = owner.x + kBoxWidth / 2, y1 = owner.y + kBoxHeight;
      unsigned x2 = member.x + kBoxWidth / 2, y2 = member.y;
      if (to < from) {
        y1 = owner.y;
        y2 = member.y + kBoxHeight;
      } else if (to == from) {
        y1 = y2 = owner.y + kBoxHeight / 2;
        x1 = member.x > owner.x ? owner.x + kBoxWidth : owner.x;
        x2 = member.x > owner.x ? member.x : member.x + kBoxWidth;
      }
      edges += "<line class=\"edge\""sv;
      append_attribute(edges, "x1", x1);
      append_attribute(edges, "y1", y1);
      append_attribute(edges, "x2", x2);
      append_attribute(edges, "y2", y2);
      label_from = {x1, y1};
      label_to = {x2, y2};
    } else {
      const bool up = to < from;
      const Point start{spread(owner, departed[i]++, departures[i]),
                        up ? owner.y : owner.y + kBoxHeight};
      const Point end{spread(member, arrived[m]++, arrivals[m]),
                      up || from == to ? member.y + kBoxHeight : member.y};
      const std::vector<Point> way = route(rows, width, from, to, start, end, routed++);
      edges += "<polyline class=\"edge\" points=\""sv;
      for (std::size_t p = 0; p < way.size(); ++p) {
        if (p > 0) edges += ' ';
        append_number(edges, way[p].x);
        edges += ',';
        append_number(edges, way[p].y);
        height = std::max(height, way[p].y + kMargin);
      }
      edges += '"';
      label_from = way[way.size() - 2];
      label_to = way.back();
    }
    edges += " marker-end=\"url(#overview-arrow)\"/>\n"sv;
    if (connection.key_field) {
      labels += "<text class=\"key\""sv;
      // Beside the arrow, not on it.
      append_attribute(labels, "x", (label_from.x + label_to.x) / 2 + 6);
      append_attribute(labels, "y", (label_from.y + label_to.y) / 2 + 4);
      labels += '>';
      append_html(labels, schema.records[connection.member].fields[*connection.key_field].name);
      labels += "</text>\n"sv;
    }
  });

  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"overview\""sv;
  append_attribute(out, "width", width);
  append_attribute(out, "height", height);
  out += " viewBox=\"0 0 "sv;
  append_number(out, width);
  out += ' ';
  append_number(out, height);
  out += "\" role=\"group\" aria-label=\"Drawing "sv;
  append_number(out, drawing + 1);
  out += " of the overview: "sv;
  append_number(out, records.size());
  out +=
      records.size() == 1 ? " record, owners above members"sv : " records, owners above members"sv;
  end_opening_tag(out, home);
  out +=
      "<defs><marker id=\"overview-arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" "
      "markerWidth=\"8\" markerHeight=\"8\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\"/>"
      "</marker></defs>\n"sv;
  out += edges;
  for (const Placed& p : placed) {
    out += "<a href=\""sv;
    append_record_href(out, to_records, p.record, record_extension(home));
    out += "\"><title>Record "sv;
    append_html(out, schema.records[p.record].name);
    out += "</title>"sv;
    append_box(out, "record", p.x, p.y, schema.records[p.record].name);
    out += "</a>\n"sv;
  }
  out += labels;
  out += "</svg>\n"sv;
}

}  // namespace docsite
