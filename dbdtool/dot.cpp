// dot: the schema as a Bachman diagram in the Graphviz language. Records are nodes "r0",
// "r1", ... by record number, so names never have to be valid identifiers; names appear only
// inside HTML-like labels, escaped.
#include <cstdio>

#include "dbd/dbd_format.h"
#include "dbdtool/dbdtool.h"

namespace dbdtool {

// Text for an HTML-like label: markup characters as entities, control bytes and bytes
// above 0x7F as \xNN (which no label parser rejects).
std::string label_text(std::string_view text) {
  std::string out;
  char cell[8];
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (dbd::is_printable(c)) {
          out += ch;
        } else {
          std::snprintf(cell, sizeof cell, "\\x%02x", c);
          out += cell;
        }
    }
  }
  return out;
}

namespace {

// A field as it was declared: "key char holder[20]".
std::string declaration(const Field& f) {
  std::string text = f.key ? "key " : "";
  text += type_name(f.type);
  text += ' ';
  text += f.name;
  if (f.dimension != 1) {
    text += '[';
    text += std::to_string(f.dimension);
    text += ']';
  }
  return text;
}

}  // namespace

void write_dot(const Definition& d, io::Console& out) {
  out.write("digraph schema {\n");
  out.print(
      "  graph [label=<database %s (definition version %s)>, labelloc=t, rankdir=TB, "
      "fontname=\"Helvetica\"];\n",
      label_text(d.prefix).c_str(), label_text(d.version).c_str());
  out.write("  node [shape=plaintext, fontname=\"Helvetica\", fontsize=11];\n");
  out.write("  edge [fontname=\"Helvetica\", fontsize=10, arrowhead=normal];\n");
  for (std::size_t n = 0; n < d.records.size(); ++n) {
    const Record& r = d.records[n];
    out.print(
        "  r%zu [label=<<TABLE BORDER=\"1\" CELLBORDER=\"0\" CELLSPACING=\"0\" "
        "CELLPADDING=\"3\">",
        n);
    out.print("<TR><TD BGCOLOR=\"lightgrey\"><B>%s</B> (%zu byte%s)</TD></TR>",
              label_text(r.name).c_str(), r.length, r.length == 1 ? "" : "s");
    for (const Field& f : r.fields) {
      std::string text = label_text(declaration(f));
      if (f.key) text = "<U>" + text + "</U>";
      out.print("<TR><TD ALIGN=\"LEFT\">%s</TD></TR>", text.c_str());
    }
    if (r.fields.empty()) out.write("<TR><TD><I>no fields</I></TD></TR>");
    out.write("</TABLE>>];\n");
  }
  for (const Connection& c : d.connections) {
    std::optional<std::string> key = d.key_field_name(c);
    if (key)
      out.print("  r%zu -> r%zu [label=<key %s>];\n", c.owner, c.member, label_text(*key).c_str());
    else
      out.print("  r%zu -> r%zu;\n", c.owner, c.member);
  }
  out.write("}\n");
}

}  // namespace dbdtool
