// The sources the editor has open, as the editor holds them: the text, its version and the
// index of its lines, kept in step with every full or incremental change. Sizes are bounded
// per document and over all documents, so a client cannot make the server grow without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ddl/token.h"
#include "ddltool/positions.h"

namespace ddltool::lsp {

// What the server has worked out about one version of a text (the analysis and what the
// features derive from it), made on first use. A change makes it stale; it is then kept, so
// that the next version is analysed into its room.
struct Analyzed;

struct Document {
  std::string uri;
  std::int64_t version = 0;
  // The text, then END_MARKER: the analysis reads the text where it stands instead of
  // copying it.
  std::string marked{ddl::END_MARKER};
  LineIndex lines{std::string_view()};
  std::shared_ptr<Analyzed> analyzed;
  bool analyzed_stale = true;  // `analyzed` is of an earlier text, or there is none
  // Names this text among every text the session has held: set on open and by each change,
  // so that what a reply hands the client to bring back later (a lens to resolve) can tell
  // whether the text it was made from is still the one held.
  std::uint64_t stamp = 0;
  // A change could not be applied (its range ran backwards or past the text), so the text is
  // no longer the editor's: nothing is said about it until it is opened again or sent whole.
  bool out_of_step = false;

  std::string_view text() const { return std::string_view(marked).substr(0, marked.size() - 1); }
};

// One change as the client sends it: a range to replace, or none for the whole text.
struct Change {
  bool whole = true;
  Position start, end;
  std::string text;
};

class DocumentStore {
 public:
  // A document is at most as large as a source can be (its line starts are 32-bit offsets).
  DocumentStore(std::size_t max_document, std::size_t max_total);

  // bad_range: a range ends before it starts or begins past the text's last line; the document
  // is then out of step. ignored: the document was out of step and the changes hold no whole
  // new text, so they cannot be applied.
  enum class Result { ok, unknown, too_large, bad_range, ignored };
  // Opening a document already open replaces it.
  [[nodiscard]] Result open(const std::string& uri, std::string text, std::int64_t version);
  // Applies the changes in order; on a failure the document keeps its text from before. A
  // whole new text alone is taken, not copied. A document out of step takes only changes from
  // a whole new text on, which bring it back in step.
  [[nodiscard]] Result change(const std::string& uri, std::int64_t version,
                              std::vector<Change> changes, Encoding encoding);
  void close(const std::string& uri);

  Document* find(const std::string& uri);
  const std::map<std::string, Document>& all() const { return documents_; }
  std::size_t max_document() const { return max_document_; }

 private:
  Result apply(Document* document, std::int64_t version, std::vector<Change>& changes,
               Encoding encoding);
  std::size_t max_document_, max_total_;
  std::size_t total_ = 0;
  std::uint64_t stamps_ = 0;
  std::map<std::string, Document> documents_;
};

}  // namespace ddltool::lsp
