// The document store.
#include "ddltool/documents.h"

#include <algorithm>

namespace ddltool::lsp {

namespace {

// Room for a text of `size` bytes and its marker, with a little to spare for typing. A string
// left to grow by itself doubles its room, and a large source would hold twice its size.
std::size_t room_for(std::size_t size) {
  return size + 1 + size / 16 + 64;
}

void set_text(Document& document, std::string text) {
  document.analyzed_stale = true;
  if (text.capacity() > text.size() && text.capacity() <= room_for(text.size())) {
    document.marked = std::move(text);
  } else {
    document.marked = std::string();
    document.marked.reserve(room_for(text.size()));
    document.marked.append(text);
  }
  document.marked.push_back(ddl::END_MARKER);
  document.lines = LineIndex(document.text());
}

// Whether the range stands on the text's lines, or on the line just after the last (where some
// editors end a range that takes the last line whole), but no farther.
bool within(const LineIndex& lines, const Change& change) {
  return change.start.line <= lines.line_count() && change.end.line <= lines.line_count();
}

}  // namespace

DocumentStore::DocumentStore(std::size_t max_document, std::size_t max_total)
    : max_document_(std::min(max_document, ddl::MAX_SOURCE_SIZE)), max_total_(max_total) {}

DocumentStore::Result DocumentStore::open(const std::string& uri, std::string text,
                                          std::int64_t version) {
  std::size_t others = total_;
  if (Document* old = find(uri)) others -= old->text().size();
  if (text.size() > max_document_ || others + text.size() > max_total_) return Result::too_large;
  Document& document = documents_[uri];
  document.uri = uri;
  document.version = version;
  document.stamp = ++stamps_;
  document.out_of_step = false;
  set_text(document, std::move(text));
  total_ = others + document.text().size();
  return Result::ok;
}

DocumentStore::Result DocumentStore::change(const std::string& uri, std::int64_t version,
                                            std::vector<Change> changes, Encoding encoding) {
  Document* document = find(uri);
  if (!document) return Result::unknown;
  if (document->out_of_step) {
    // What came before the last whole new text was made for a text the server does not hold.
    auto whole =
        std::find_if(changes.rbegin(), changes.rend(), [](const Change& c) { return c.whole; });
    if (whole == changes.rend()) return Result::ignored;
    changes.erase(changes.begin(), whole.base() - 1);
  }
  const Result result = apply(document, version, changes, encoding);
  if (result == Result::bad_range) document->out_of_step = true;
  if (result == Result::ok) document->out_of_step = false;
  return result;
}

DocumentStore::Result DocumentStore::apply(Document* document, std::int64_t version,
                                           std::vector<Change>& changes, Encoding encoding) {
  const std::size_t old_size = document->text().size();
  // One range, the usual case while typing, is checked first and then applied in place;
  // several are applied to a copy, so that a failure leaves the text as it was.
  if (changes.size() == 1 && !changes[0].whole) {
    const Change& change = changes[0];
    if (!within(document->lines, change)) return Result::bad_range;
    std::size_t start = document->lines.offset(change.start, encoding);
    std::size_t end = document->lines.offset(change.end, encoding);
    if (end < start) return Result::bad_range;
    std::size_t size = old_size - (end - start) + change.text.size();
    if (size > max_document_ || total_ - old_size + size > max_total_) return Result::too_large;
    total_ = total_ - old_size + size;
    document->analyzed_stale = true;
    std::string& marked = document->marked;
    if (size + 1 <= marked.capacity()) {
      marked.replace(start, end - start, change.text);
    } else {
      std::string grown;
      grown.reserve(room_for(size));
      grown.append(marked, 0, start).append(change.text).append(marked, end);
      marked = std::move(grown);
    }
    document->version = version;
    document->stamp = ++stamps_;
    document->lines.edit(document->text(), start, end, change.text.size());
    return Result::ok;
  }
  if (changes.size() == 1 && changes[0].whole) {
    std::string& text = changes[0].text;
    const std::size_t others = total_ - old_size;
    if (text.size() > max_document_ || others + text.size() > max_total_) return Result::too_large;
    document->version = version;
    document->stamp = ++stamps_;
    set_text(*document, std::move(text));
    total_ = others + document->text().size();
    return Result::ok;
  }
  std::string text(document->text());
  for (const Change& change : changes) {
    if (change.whole) {
      text = change.text;
    } else {
      LineIndex lines(text);
      if (!within(lines, change)) return Result::bad_range;
      std::size_t start = lines.offset(change.start, encoding);
      std::size_t end = lines.offset(change.end, encoding);
      if (end < start) return Result::bad_range;
      if (text.size() - (end - start) + change.text.size() > max_document_)
        return Result::too_large;
      text.replace(start, end - start, change.text);
    }
    if (text.size() > max_document_) return Result::too_large;
  }
  std::size_t others = total_ - old_size;
  if (others + text.size() > max_total_) return Result::too_large;
  document->version = version;
  document->stamp = ++stamps_;
  set_text(*document, std::move(text));
  total_ = others + document->text().size();
  return Result::ok;
}

void DocumentStore::close(const std::string& uri) {
  auto it = documents_.find(uri);
  if (it == documents_.end()) return;
  total_ -= it->second.text().size();
  documents_.erase(it);
}

Document* DocumentStore::find(const std::string& uri) {
  auto it = documents_.find(uri);
  return it == documents_.end() ? nullptr : &it->second;
}

}  // namespace ddltool::lsp
