// The site as a whole: the text made clean once, the folders made, then every page handed to
// the sink, each assembled in a buffer that its writer reuses. The shared pages are one task
// and each folder of record pages (or part of one) another; one writer takes them in that
// order, several take them as they come, so the shared pages are made while the record pages
// are.
#include "docsite/site.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "docsite/markdown.h"
#include "docsite/overview.h"
#include "docsite/page_table.h"
#include "docsite/pages.h"
#include "docsite/text.h"
#include "docsite/workers.h"

namespace docsite {

namespace {

// The folder of the record pages, as written and as recognised in an earlier site.
constexpr std::string_view kRecordsFolder = "records";

void clean(std::string& text) {
  if (!is_plain(text)) text = clean_text(text);
}

// Where each line of the source starts; a line feed that ends the source starts no line.
std::vector<std::uint32_t> line_starts(std::string_view source) {
  std::vector<std::uint32_t> starts{0};
  for (const char *at = source.data(), *end = source.data() + source.size();
       (at =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));) {
    ++at;
    if (at == end) break;
    starts.push_back(static_cast<std::uint32_t>(at - source.data()));
  }
  return starts;
}

void clean(Schema& schema) {
  clean(schema.prefix);
  clean(schema.description);
  for (Record& record : schema.records) {
    clean(record.name);
    clean(record.description);
    for (Field& field : record.fields) {
      clean(field.name);
      clean(field.description);
    }
  }
  if (schema.comparison) {
    clean(schema.comparison->old_name);
    for (Change& change : schema.comparison->changes) {
      clean(change.record);
      clean(change.text);
      clean(change.reason);
    }
  }
}

// What one writer holds: the buffer it assembles pages in, reused from page to page.
struct Writer {
  const Schema& schema;
  const Neighbours& neighbours;
  const Overview& overview;
  SiteSink& sink;
  SiteFormat format;
  std::string page;
  std::string path;

  io::Status add(std::string_view file) {
    io::Status status = sink.add_file(file, page);
    page.clear();
    return status;
  }

  // The pages of the site's own folder, every part of each row of the page table.
  io::Status write_shared_pages() {
    const SiteView site{schema, neighbours, overview};
    const std::span<const SitePage> pages =
        format == SiteFormat::html ? std::span<const SitePage>(kSitePages) : kMarkdownPages;
    for (const SitePage& shared : pages) {
      if (!page_present(shared, site)) continue;
      const std::size_t parts = page_parts(shared, site);
      for (std::size_t part = 0; part < parts; ++part) {
        shared.write(page, site, part);
        if (io::Status failed = add(part_file(shared.file, shared.stem, part, shared.extension)))
          return failed;
      }
    }
    return {};
  }

  // A record's page, and in Markdown its neighbourhood's drawing beside it.
  io::Status write_record(std::uint32_t number) {
    const SiteView site{schema, neighbours, overview};
    path.clear();
    if (format == SiteFormat::html) {
      record_page(page, site, number);
      append_record_href(path, "records/", number);
      return add(path);
    }
    markdown_record_page(page, site, number);
    append_record_href(path, "records/", number, ".md");
    if (io::Status failed = add(path)) return failed;
    markdown_neighbourhood(page, site, number);
    path.resize(path.size() - std::string_view(".md").size());
    path += ".svg";
    return add(path);
  }

  // The pages of records [begin, end), all in one folder.
  io::Status write_records(std::uint32_t begin, std::uint32_t end, const Failure& failure) {
    for (std::uint32_t number = begin; number < end; ++number) {
      if (failure.seen()) return {};
      if (io::Status failed = write_record(number)) return failed;
    }
    return {};
  }
};

// The site's tasks, numbered: 0 the shared pages, then each folder of record pages in
// `parts` parts. The kernel makes the files of one folder one at a time (it locks the folder
// for each), so a folder is one writer's work; only where the folders are fewer than the
// writers is each shared among several, who then take turns at its lock rather than wait.
struct Tasks {
  std::uint32_t records;
  std::uint32_t parts;  // per folder
  std::uint32_t count;

  Tasks(std::uint32_t record_count, unsigned writers) : records(record_count) {
    const std::uint32_t folders = records == 0 ? 0 : record_folder(records - 1) + 1;
    // No part is left without a page: a thread with nothing to do only costs.
    parts = folders == 0 ? 1
                         : std::clamp<std::uint32_t>((writers + folders - 1) / folders, 1,
                                                     std::min(records, kRecordsPerFolder));
    count = 1 + folders * parts;
  }
  // The records of task `task` (from 1): a part of a folder's, split as evenly as can be.
  std::pair<std::uint32_t, std::uint32_t> range(std::uint32_t task) const {
    const std::uint32_t folder = (task - 1) / parts, part = (task - 1) % parts;
    const std::uint32_t first = folder * kRecordsPerFolder;
    const std::uint32_t in_folder = std::min(records, first + kRecordsPerFolder) - first;
    const std::uint32_t size = (in_folder + parts - 1) / parts;
    const std::uint32_t begin = first + std::min(in_folder, part * size);
    return {begin, first + std::min(in_folder, (part + 1) * size)};
  }
};

// One task of the site: the shared pages (task 0) or a part of a folder of record pages.
io::Status write_task(Writer& writer, const Tasks& tasks, std::uint32_t task,
                      const Failure& failure) {
  if (task == 0) return writer.write_shared_pages();
  auto [begin, end] = tasks.range(task);
  return writer.write_records(begin, end, failure);
}

// A record or part number as the site writes it: decimal, without leading zeros.
bool parse_number(std::string_view text, std::uint32_t& value) {
  if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

// "STEM-N" and the extension `end`, with N from 2: a further part of a list.
bool is_further_part(std::string_view name, std::string_view stem, std::string_view end) {
  if (name.size() <= stem.size() + 1 + end.size() || !name.starts_with(stem) ||
      name[stem.size()] != '-' || !name.ends_with(end))
    return false;
  std::uint32_t part = 0;
  return parse_number(name.substr(stem.size() + 1, name.size() - stem.size() - 1 - end.size()),
                      part) &&
         part >= 2;
}

// The extensions of a record's files: its HTML page, or its Markdown page and drawing.
constexpr std::string_view kRecordFileEnds[] = {".html", ".md", ".svg"};

// A record's file below records/: "F/N.html" (or .md, .svg) with F the folder of N, or the
// folder "F".
SiteEntry record_entry(std::string_view path) {
  std::size_t slash = path.find('/');
  std::uint32_t folder = 0, number = 0;
  if (!parse_number(path.substr(0, slash), folder)) return SiteEntry::none;
  if (slash == std::string_view::npos) return SiteEntry::folder;
  std::string_view page = path.substr(slash + 1);
  for (std::string_view end : kRecordFileEnds)
    if (page.ends_with(end) && parse_number(page.substr(0, page.size() - end.size()), number))
      return record_folder(number) == folder ? SiteEntry::file : SiteEntry::none;
  return SiteEntry::none;
}

bool is_page_of(const SitePage& page, std::string_view name) {
  return name == page.file ||
         (!page.stem.empty() && is_further_part(name, page.stem, page.extension));
}

}  // namespace

SiteEntry site_entry(std::string_view path) {
  if (path == kRecordsFolder) return SiteEntry::folder;
  if (path.starts_with(kRecordsFolder) && path.size() > kRecordsFolder.size() &&
      path[kRecordsFolder.size()] == '/')
    return record_entry(path.substr(kRecordsFolder.size() + 1));
  if (path.find('/') != std::string_view::npos) return SiteEntry::none;
  for (const std::span<const SitePage> pages :
       {std::span<const SitePage>(kSitePages), std::span<const SitePage>(kMarkdownPages)})
    for (const SitePage& page : pages)
      if (is_page_of(page, path)) return SiteEntry::file;
  return SiteEntry::none;
}

io::Status write_site(Schema schema, SiteSink& sink, unsigned writers, SiteFormat format) {
  clean(schema);
  schema.source_lines = line_starts(schema.source);
  if (schema.comparison) order_changes(*schema.comparison, schema.records.size());
  const Neighbours neighbours = find_neighbours(schema);
  const Overview overview = plan_overview(schema, neighbours);
  if (io::Status failed = sink.add_folder(kRecordsFolder)) return failed;
  const std::uint32_t folders =
      schema.records.empty()
          ? 0
          : record_folder(static_cast<std::uint32_t>(schema.records.size() - 1)) + 1;
  std::string path = "records/";
  for (std::uint32_t folder = 0; folder < folders; ++folder) {
    path.resize(std::string_view("records/").size());
    append_number(path, folder);
    if (io::Status failed = sink.add_folder(path)) return failed;
  }
  const Tasks tasks(static_cast<std::uint32_t>(schema.records.size()), writers);
  return for_each_index(writers, tasks.count, [&](std::size_t task, const Failure& failure) {
    // A task's pages are made in a writer's room of its own.
    Writer writer{schema, neighbours, overview, sink, format, {}, {}};
    return write_task(writer, tasks, static_cast<std::uint32_t>(task), failure);
  });
}

}  // namespace docsite
