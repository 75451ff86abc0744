// The site as a whole: the text made clean once, then every page handed to the sink, each
// assembled in a buffer that its writer reuses: the shared pages first, then the record pages
// by folders, by one writer or several.
#include "docsite/site.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// The record pages of the folders from `next` on, one folder at a time, until none is left
// or a writer failed; what failed first is kept in `failure`.
void write_record_folders(const Schema& schema, const Neighbours& neighbours, SiteSink& sink,
                          std::atomic<std::uint32_t>& next, std::atomic<int>& failure) {
  auto fail = [&](int error) {
    int none = 0;
    failure.compare_exchange_strong(none, error);
  };
  try {
    std::string page;
    std::string path;
    const auto records = static_cast<std::uint32_t>(schema.records.size());
    for (std::uint32_t folder; (folder = next.fetch_add(1)) <= record_folder(records - 1);) {
      std::uint32_t end = std::min(records, (folder + 1) * kRecordsPerFolder);
      for (std::uint32_t number = folder * kRecordsPerFolder; number < end; ++number) {
        if (failure.load(std::memory_order_relaxed) != 0) return;
        record_page(page, schema, neighbours, number);
        path.clear();
        append_record_href(path, "records/", number);
        int error = sink.add_file(path, page);
        page.clear();
        if (error != 0) return fail(error);
      }
    }
  } catch (const std::bad_alloc&) {
    fail(ENOMEM);
  }
}

}  // namespace

int write_site(Schema schema, SiteSink& sink, unsigned writers) {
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
  if (schema.records.empty()) return 0;
  const std::uint32_t folders =
      record_folder(static_cast<std::uint32_t>(schema.records.size() - 1)) + 1;
  std::string path = "records/";
  for (std::uint32_t folder = 0; folder < folders; ++folder) {
    path.resize(std::string_view("records/").size());
    append_number(path, folder);
    if (int error = sink.add_folder(path)) return error;
  }
  std::atomic<std::uint32_t> next{0};
  std::atomic<int> failure{0};
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < std::min<std::uint32_t>(writers, folders); ++i) {
    try {
      helpers.emplace_back(write_record_folders, std::cref(schema), std::cref(neighbours),
                           std::ref(sink), std::ref(next), std::ref(failure));
    } catch (const std::system_error&) {
      break;  // no more threads: those there are do the work
    }
  }
  write_record_folders(schema, neighbours, sink, next, failure);
  for (std::thread& helper : helpers)
    helper.join();
  return failure.load();
}

}  // namespace docsite
