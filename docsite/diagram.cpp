// The neighbourhood diagram of a record page, as inline SVG: the record's owners in a row
// above it, its members in a row below, each box a link to its record page and each
// connection an arrow from owner to member. Every coordinate is a whole number computed here,
// so the same schema gives the same bytes on every machine, and nothing beyond the page's own
// stylesheet is needed to show it.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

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
                           std::uint32_t number) {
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
  out += "\" role=\"img\" aria-label=\""sv;
  append_html(out, record.name);
  out += ", its owners and its members\">\n"sv;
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
      append_record_href(out, "../", other);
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
      out += owner_row ? "<a href=\"#owners\">" : "<a href=\"#members\">";
      append_box(out, "more", row_x(*row, row->shown), row->y, label);
      out += "</a>\n"sv;
    }
  }
  append_box(out, "self", self_x, self_y, record.name);
  out += "\n</svg>\n"sv;
}

}  // namespace docsite
