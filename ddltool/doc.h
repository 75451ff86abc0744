// DDLTOOL doc: the documentation site of a source. A source with errors gets its diagnostics
// and no site; otherwise the site replaces the output folder all at once.
#pragma once

#include "ddl/analysis.h"
#include "ddltool/ddltool.h"
#include "docsite/model.h"

namespace ddltool {

// The schema as the site shows it: records in record-number order, their fields with type
// words, offsets and sizes, the descriptions that comments give, and the connections in the
// order of the definition file's member entries (owner by owner in record-number order, each
// owner's in the order of its connect statements). For an analysis without errors. Up to
// `workers` threads copy the records, each a run of record numbers; the schema is the same
// whatever their number. Running out of memory throws std::bad_alloc.
docsite::Schema documented_schema(const ddl::Analysis& analysis, unsigned workers = 1);

int run_doc(const Invocation& invocation);

}  // namespace ddltool
