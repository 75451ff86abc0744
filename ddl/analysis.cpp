// analyze: the phases in order over one source, each adding to the one Analysis.
#include "ddl/analysis.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ddl/phases.h"
#include "ddl/scanner.h"

namespace ddl {

namespace {

// Everything parsing adds, for the source to be parsed again; the tokens stay.
void forget_model(Analysis& a) {
  a.diagnostics.clear();
  a.error_count = 0;
  a.prefix = "test";
  a.prefix_span = {};
  a.records.clear();
  a.fields.clear();
  a.connections.clear();
}

// Everything an analysis holds, for another source to be read into it; the lists keep their
// room.
void forget_all(Analysis& a) {
  forget_model(a);
  a.source = {};
  a.tokens.set_size(0);
  a.lines.reset({});
  a.name_order.clear();
  a.chains_built = false;
  a.owners.clear();
  a.members.clear();
  a.out_of_memory = false;
  a.name_index.clear();
  a.own_copy = {};
}

void run(Analysis& a, std::string_view marked) {
  std::uint32_t end = scan(marked, a.tokens);
  a.source = marked.substr(0, end);
  a.lines.reset(a.source);
  Reporter reporter(a);
  parse(a, reporter, false);
  // The index is built once, at the size the records need. A record defined twice is
  // reported where it is declared, among the other diagnostics in their order: a source that
  // holds one is read again with each record indexed as it is declared.
  if (!NameIndex::build(a)) {
    std::size_t records = a.records.size();
    forget_model(a);
    NameIndex::reserve(a, records);
    parse(a, reporter, true);
  }
  number_records(a);
  resolve(a, reporter);
}

}  // namespace

bool Analysis::stops() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.stops; });
}

std::int32_t Analysis::find_record(std::string_view name) const {
  return NameIndex::find(*this, name);
}

Analysis analyze_in_place(std::string_view marked) {
  Analysis a;
  analyze_in_place(marked, a);
  return a;
}

void analyze_in_place(std::string_view marked, Analysis& a) {
  if (marked.empty() || marked.back() != END_MARKER || marked.size() > MAX_SOURCE_SIZE + 1) {
    a = analyze(marked);
    return;
  }
  forget_all(a);
  try {
    run(a, marked);
  } catch (const std::bad_alloc&) {
    // What was built so far stays; the compiler stops here.
    try {
      Reporter(a).fatal(OUT_OF_MEMORY, {});
    } catch (const std::bad_alloc&) {
      a.out_of_memory = true;
    }
  }
}

Analysis analyze(std::string_view source) {
  source = source.substr(0, std::min(source.size(), MAX_SOURCE_SIZE));
  const void* marker = std::memchr(source.data(), END_MARKER, source.size());
  if (marker) source = source.substr(0, static_cast<const char*>(marker) - source.data());
  std::vector<char> copy;
  try {
    copy.reserve(source.size() + 1);
  } catch (const std::bad_alloc&) {
    Analysis a;
    a.out_of_memory = true;
    return a;
  }
  copy.assign(source.begin(), source.end());
  copy.push_back(END_MARKER);
  Analysis a = analyze_in_place({copy.data(), copy.size()});
  a.own_copy = std::move(copy);  // the buffer moves with its bytes in place
  return a;
}

}  // namespace ddl
