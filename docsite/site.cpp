// The site as a whole: the text made clean once, then every page handed to the sink in a
// fixed order.
#include "docsite/site.h"

#include "docsite/pages.h"
#include "docsite/text.h"

namespace docsite {

namespace {

Schema cleaned(const Schema& schema) {
  Schema clean = schema;
  clean.prefix = clean_text(schema.prefix);
  for (Record& record : clean.records) {
    record.name = clean_text(record.name);
    record.description = clean_text(record.description);
    for (Field& field : record.fields) {
      field.name = clean_text(field.name);
      field.description = clean_text(field.description);
    }
  }
  return clean;
}

}  // namespace

int write_site(const Schema& original, SiteSink& sink) {
  const Schema schema = cleaned(original);
  const Neighbours neighbours = find_neighbours(schema);
  if (int error = sink.add_file("style.css", kStyleSheet)) return error;
  if (int error = sink.add_file("search.js", kSearchScript)) return error;
  if (int error = sink.add_file("search-index.js", search_index(schema))) return error;
  std::size_t parts = part_count(schema.records.size(), kRecordsPerPart);
  for (std::size_t part = 0; part < parts; ++part) {
    std::string page = record_list_page(schema, neighbours, part);
    if (int error = sink.add_file(part_file("index.html", "list", part), page)) return error;
  }
  parts = part_count(schema.connections.size(), kConnectionsPerPart);
  for (std::size_t part = 0; part < parts; ++part) {
    std::string page = connections_page(schema, part);
    if (int error = sink.add_file(part_file("connections.html", "connections", part), page))
      return error;
  }
  if (int error = sink.add_folder("records")) return error;
  for (std::uint32_t number = 0; number < schema.records.size(); ++number) {
    std::string page = record_page(schema, neighbours, number);
    if (int error = sink.add_file("records/" + std::to_string(number) + ".html", page))
      return error;
  }
  return 0;
}

}  // namespace docsite
