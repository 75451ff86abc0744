// DDLTOOL doc --compare OLD: the older version of a schema (a definition file, or a source
// compiled in memory) compared with the source the site documents, the changes given to the
// site in its own terms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dbd/compare.h"
#include "dbd/definition.h"
#include "ddl/analysis.h"
#include "ddltool/ddltool.h"
#include "docsite/model.h"

namespace ddltool {

// The definition that a source without errors compiles to, made from its analysis: what
// decoding the compiled file gives, without writing it.
dbd::Definition compiled_definition(const ddl::Analysis& analysis);

// The older version at `path`: a definition file (named *.dbd, or beginning as one does),
// read and checked, or else a source, analysed as doc analyses its own. When it cannot be read,
// is not sound or has errors, says why on standard error (its diagnostics, or the file's first
// fault) and gives nothing.
std::optional<dbd::Definition> load_older_version(const Invocation& invocation,
                                                  const std::string& path);

// The changes as the site shows them, `old_name` naming the older version.
docsite::Comparison site_comparison(const std::vector<dbd::Change>& changes, std::string old_name);

}  // namespace ddltool
