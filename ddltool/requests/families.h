// The families of requests, each in a file of its own with its rows of the request table:
// the handlers over their typed parameters and the capabilities that announce them. A new
// request of a family is a handler and a row in its family's file; a new family is a file and
// a line here and in features.cpp.
#pragma once

#include <span>

#include "ddltool/features.h"

namespace ddltool::lsp {

std::span<const Method> navigation_requests();      // hover, definition, references
std::span<const Method> rename_requests();          // prepareRename, rename
std::span<const Method> completion_requests();      // completion
std::span<const Method> symbol_requests();          // documentSymbol, workspace/symbol
std::span<const Method> formatting_requests();      // formatting
std::span<const Method> semantic_token_requests();  // semanticTokens/full
std::span<const Method> folding_requests();         // foldingRange
std::span<const Method> code_action_requests();     // codeAction
std::span<const Method> layout_requests();          // inlayHint, codeLens

// The value of a capability that is announced by `true` alone.
inline Json provided() {
  return true;
}

}  // namespace ddltool::lsp
