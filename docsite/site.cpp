// The site as a whole: the text made clean once, then every page handed to the sink in a
// fixed order, each assembled in the same buffer.
#include "docsite/site.h"

#include <utility>

#include "docsite/pages.h"
#include "docsite/text.h"

namespace docsite {

namespace {

// Printable ASCII, tabs and line feeds: what most names and comments hold, and what cleaning
// leaves as it is.
bool is_plain(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte >= 0x7F) return false;
  }
  return true;
}

void clean(std::string& text) {
  if (!is_plain(text)) text = clean_text(text);
}

void clean(Schema& schema) {
  clean(schema.prefix);
  for (Record& record : schema.records) {
    clean(record.name);
    clean(record.description);
    for (Field& field : record.fields) {
      clean(field.name);
      clean(field.description);
    }
  }
}

}  // namespace

int write_site(Schema schema, SiteSink& sink) {
  clean(schema);
  const Neighbours neighbours = find_neighbours(schema);
  std::string page;
  auto add = [&](std::string_view path) {
    int error = sink.add_file(path, page);
    page.clear();
    return error;
  };
  if (int error = sink.add_file("style.css", kStyleSheet)) return error;
  if (int error = sink.add_file("search.js", kSearchScript)) return error;
  search_index(page, schema);
  if (int error = add("search-index.js")) return error;
  std::size_t parts = part_count(schema.records.size(), kRecordsPerPart);
  for (std::size_t part = 0; part < parts; ++part) {
    record_list_page(page, schema, neighbours, part);
    if (int error = add(part_file("index.html", "list", part))) return error;
  }
  parts = part_count(schema.connections.size(), kConnectionsPerPart);
  for (std::size_t part = 0; part < parts; ++part) {
    connections_page(page, schema, part);
    if (int error = add(part_file("connections.html", "connections", part))) return error;
  }
  if (int error = sink.add_folder("records")) return error;
  std::string path = "records/";
  for (std::uint32_t number = 0; number < schema.records.size(); ++number) {
    record_page(page, schema, neighbours, number);
    path.resize(std::string_view("records/").size());
    append_number(path, number);
    path += ".html";
    if (int error = add(path)) return error;
  }
  return 0;
}

}  // namespace docsite
