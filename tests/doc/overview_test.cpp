// The overview's plan and drawings: every record in exactly one drawing of at most
// kRecordsPerDrawing, connected groups kept together where they fit and small groups sharing a
// drawing, a large group cut in the order of a walk from its owners; in a drawing owners stand
// above their members and arrows join only records the drawing holds.
#include "docsite/overview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "docsite/pages.h"

namespace {

// `groups` groups of the given sizes, records numbered in order; each group a chain
// (record i owns record i + 1) when `chain`, and a star from its first record otherwise.
docsite::Schema grouped(const std::vector<std::uint32_t>& sizes, bool chain) {
  docsite::Schema schema;
  std::uint32_t number = 0;
  for (std::uint32_t size : sizes) {
    const std::uint32_t first = number;
    for (std::uint32_t i = 0; i < size; ++i, ++number) {
      schema.records.push_back(
          {"r" + std::to_string(number), 4, "", {{"k", "long", 1, 0, 4, true, ""}}});
      if (i > 0) schema.connections.push_back({chain ? number - 1 : first, number, 0});
    }
  }
  return schema;
}

TEST(Overview, EveryRecordInOneDrawingGroupsTogetherWhereTheyFit) {
  struct Case {
    std::vector<std::uint32_t> groups;
    bool chain;
    std::vector<std::uint32_t> drawing_sizes;
  } cases[] = {
      {{}, false, {}},
      {{1}, false, {1}},
      {std::vector<std::uint32_t>(50, 1), false, {24, 24, 2}},  // records without connections
      {{20, 10}, false, {20, 10}},                              // 30 do not fit one drawing
      {{10, 10, 4}, false, {24}},
      {{100}, false, {24, 24, 24, 24, 4}},
      // The last piece of a large group shares its drawing with a small group after it.
      {{3, 100, 3}, true, {3, 24, 24, 24, 24, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.groups));
    const docsite::Schema schema = grouped(c.groups, c.chain);
    const docsite::Neighbours neighbours = docsite::find_neighbours(schema);
    const docsite::Overview overview = docsite::plan_overview(schema, neighbours);
    std::vector<std::uint32_t> sizes;
    for (std::size_t d = 0; d < overview.drawings(); ++d)
      sizes.push_back(static_cast<std::uint32_t>(overview.records_of(d).size()));
    EXPECT_EQ(sizes, c.drawing_sizes);
    std::vector<int> seen(schema.records.size(), 0);
    for (std::size_t d = 0; d < overview.drawings(); ++d)
      for (std::uint32_t r : overview.records_of(d)) {
        ++seen[r];
        EXPECT_EQ(overview.drawing_of[r], d);
      }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(schema.records.size()));
  }
}

// A chain cut into drawings follows the chain: each drawing holds consecutive links, and in
// the drawing every owner's box stands above its member's, each arrow going down.
TEST(Overview, OwnersAboveMembersAndArrowsWithinTheDrawing) {
  const docsite::Schema schema = grouped({60}, true);
  const docsite::Neighbours neighbours = docsite::find_neighbours(schema);
  const docsite::Overview overview = docsite::plan_overview(schema, neighbours);
  ASSERT_EQ(overview.drawings(), 3u);
  EXPECT_EQ(overview.records_of(1).front(), 24u);
  EXPECT_EQ(overview.group_size[1], 60u);
  std::string svg;
  docsite::overview_diagram(svg, {schema, neighbours, overview}, 1, "records/");
  // 24 boxes, 23 arrows (the links to the drawings before and after are not drawn), each
  // going down, each labelled with the key field.
  std::regex line("<line class=\"edge\" x1=\"(\\d+)\" y1=\"(\\d+)\" x2=\"(\\d+)\" y2=\"(\\d+)\"");
  std::size_t lines = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator();
       ++it, ++lines)
    EXPECT_LT(std::stoi((*it)[2]), std::stoi((*it)[4])) << it->str();
  EXPECT_EQ(lines, 23u);
  std::size_t boxes = 0, keys = 0;
  for (auto at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1))
    ++boxes;
  std::regex key("<text class=\"key\" x=\"\\d+\" y=\"\\d+\">k</text>");
  keys = static_cast<std::size_t>(
      std::distance(std::sregex_iterator(svg.begin(), svg.end(), key), std::sregex_iterator()));
  EXPECT_EQ(boxes, 24u);
  EXPECT_EQ(keys, 23u);
  EXPECT_NE(svg.find("<a href=\"records/0/24.html\"><title>Record r24</title>"), std::string::npos);
  // The same schema gives the same bytes.
  std::string again;
  docsite::overview_diagram(again, {schema, neighbours, overview}, 1, "records/");
  EXPECT_EQ(svg, again);
}

// The boxes and the arrows of a drawing, as its SVG gives them.
struct Box {
  int x, y, width, height;
};
struct Drawn {
  std::vector<Box> boxes;
  std::vector<std::vector<std::pair<int, int>>> arrows;  // each the points of its way
  int width = 0, height = 0;
};

Drawn read_drawing(const std::string& svg) {
  Drawn drawn;
  std::smatch size;
  EXPECT_TRUE(std::regex_search(svg, size, std::regex("width=\"(\\d+)\" height=\"(\\d+)\"")));
  drawn.width = std::stoi(size[1]);
  drawn.height = std::stoi(size[2]);
  const std::regex rect(
      "<rect class=\"record\" x=\"(\\d+)\" y=\"(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator();
       ++it)
    drawn.boxes.push_back(
        {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
  const std::regex line(
      "<line class=\"edge\" x1=\"(\\d+)\" y1=\"(\\d+)\" x2=\"(\\d+)\" y2=\"(\\d+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator();
       ++it)
    drawn.arrows.push_back(
        {{std::stoi((*it)[1]), std::stoi((*it)[2])}, {std::stoi((*it)[3]), std::stoi((*it)[4])}});
  const std::regex polyline("<polyline class=\"edge\" points=\"([\\d, ]+)\"");
  const std::regex point("(\\d+),(\\d+)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline);
       it != std::sregex_iterator(); ++it) {
    const std::string points = (*it)[1];
    auto& way = drawn.arrows.emplace_back();
    for (auto p = std::sregex_iterator(points.begin(), points.end(), point);
         p != std::sregex_iterator(); ++p)
      way.emplace_back(std::stoi((*p)[1]), std::stoi((*p)[2]));
  }
  return drawn;
}

// Whether (x, y) lies on the border of `box`.
bool on_border(const Box& box, int x, int y) {
  const bool across = x >= box.x && x <= box.x + box.width;
  const bool down = y >= box.y && y <= box.y + box.height;
  return (across && (y == box.y || y == box.y + box.height)) ||
         (down && (x == box.x || x == box.x + box.width));
}

// Where layers wrap into several rows, or an owner stands beside or below its member, the
// arrows go round the boxes between: no point of any arrow lies inside a box, every arrow
// leaves one box's border and ends on another's, and each stays within the drawing. Each
// schema is one drawing:
//   wide     one owner of nine members (its layer wraps into rows of 4, 4 and 1) and the last
//            member owning the first: arrows across whole rows, down and up
//   row      a owns b, c and d, b owns d: two boxes of one row with one between them
//   circle   a chain of four whose last owns the first: an arrow up past two rows
TEST(Overview, ArrowsGoRoundTheBoxes) {
  auto schema_of = [](std::uint32_t records,
                      std::vector<std::pair<std::uint32_t, std::uint32_t>> connections) {
    docsite::Schema schema;
    for (std::uint32_t i = 0; i < records; ++i)
      schema.records.push_back(
          {"r" + std::to_string(i), 4, "", {{"k", "long", 1, 0, 4, true, ""}}});
    for (auto [owner, member] : connections)
      schema.connections.push_back({owner, member, 0});
    return schema;
  };
  const struct {
    const char* name;
    docsite::Schema schema;
    std::size_t arrows;
  } cases[] = {
      {"wide",
       schema_of(10,
                 {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {9, 1}}),
       10},
      {"row", schema_of(4, {{0, 1}, {0, 2}, {0, 3}, {1, 3}}), 4},
      {"circle", schema_of(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const docsite::Neighbours neighbours = docsite::find_neighbours(c.schema);
    const docsite::Overview overview = docsite::plan_overview(c.schema, neighbours);
    ASSERT_EQ(overview.drawings(), 1u);
    std::string svg;
    docsite::overview_diagram(svg, {c.schema, neighbours, overview}, 0, "records/");
    const Drawn drawn = read_drawing(svg);
    ASSERT_EQ(drawn.boxes.size(), c.schema.records.size());
    ASSERT_EQ(drawn.arrows.size(), c.arrows) << svg;
    for (const auto& way : drawn.arrows) {
      ASSERT_GE(way.size(), 2u);
      // Plain variables rather than bindings: a lambda may capture these.
      const int x0 = way.front().first, y0 = way.front().second;
      const int xn = way.back().first, yn = way.back().second;
      const auto starts = std::count_if(drawn.boxes.begin(), drawn.boxes.end(),
                                        [&](const Box& b) { return on_border(b, x0, y0); });
      const auto ends = std::count_if(drawn.boxes.begin(), drawn.boxes.end(),
                                      [&](const Box& b) { return on_border(b, xn, yn); });
      EXPECT_EQ(starts, 1) << "an arrow leaves no box at " << x0 << "," << y0;
      EXPECT_EQ(ends, 1) << "an arrow ends on no box at " << xn << "," << yn;
      for (std::size_t s = 1; s < way.size(); ++s) {
        const auto [ax, ay] = way[s - 1];
        const auto [bx, by] = way[s];
        const int steps = std::max(std::abs(bx - ax), std::abs(by - ay));
        for (int t = 0; t <= steps; ++t) {
          const double x = ax + (bx - ax) * static_cast<double>(t) / std::max(steps, 1);
          const double y = ay + (by - ay) * static_cast<double>(t) / std::max(steps, 1);
          EXPECT_TRUE(x >= 0 && x <= drawn.width && y >= 0 && y <= drawn.height)
              << "outside the drawing at " << x << "," << y;
          for (const Box& b : drawn.boxes)
            if (x > b.x && x < b.x + b.width && y > b.y && y < b.y + b.height) {
              ADD_FAILURE() << "an arrow from " << x0 << "," << y0 << " to " << xn << "," << yn
                            << " crosses the box at " << b.x << "," << b.y;
              t = steps;  // once per segment is enough
              break;
            }
        }
      }
    }
  }
}

// The index's map: a large group's drawings are one entry, as are small groups side by side;
// a schema that fits one drawing has the drawing itself on the index.
TEST(Overview, TheIndexMapsTheDrawings) {
  struct Case {
    std::vector<std::uint32_t> groups;
    std::vector<std::string> entries;
  } cases[] = {
      {{30, 20, 20},
       {"<a href=\"overview.html\">Drawings 1\u20132</a>: a connected group of 30 records, from "
        "r0, r1, r2 \u2026",
        "<a href=\"overview-3.html\">Drawings 3\u20134</a>: 40 records in small groups, r30, r31, "
        "r32 \u2026"}},
      {{30, 20},
       {"<a href=\"overview.html\">Drawings 1\u20132</a>: a connected group of 30 records, from "
        "r0, r1, r2 \u2026",
        "<a href=\"overview-3.html\">Drawing 3</a>: 20 records connected, r30, r31, r32 \u2026"}},
      {{20, 10},
       {"<a href=\"overview.html\">Drawings 1\u20132</a>: 30 records in small groups, r0, r1, "
        "r2 \u2026"}},
      {{10, 10}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.groups));
    const docsite::Schema schema = grouped(c.groups, false);
    const docsite::Neighbours neighbours = docsite::find_neighbours(schema);
    const docsite::Overview overview = docsite::plan_overview(schema, neighbours);
    std::string index;
    docsite::record_list_page(index, {schema, neighbours, overview}, 0);
    std::vector<std::string> entries;
    for (auto at = index.find("<li><a href=\"overview"); at != std::string::npos;
         at = index.find("<li><a href=\"overview", at + 1))
      entries.push_back(index.substr(at + 4, index.find("</li>", at) - at - 4));
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(index.find("<svg") != std::string::npos, c.entries.empty());
  }
}

}  // namespace
