// The editors' highlighting, written from the language's own tables so that the editors
// cannot drift from the compiler: the keywords (ddl/token.h), the words of the types
// (dbd/field_types.h), the bytes a name is made of, the punctuation as the scanner reads it,
// and the comment's delimiters. A new keyword or type is one row there; this writes the
// TextMate grammar (VS Code and the editors that read the same format), the Vim syntax file
// and the keyword part of the Emacs mode from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor_grammars {

// The TextMate grammar, as JSON text.
std::string textmate_grammar();

// VS Code's configuration of the language: the comment's delimiters, the brackets, the pairs
// it closes as one types, and what a word is (for double clicks and completion).
std::string language_configuration();

// The Vim syntax file.
std::string vim_syntax();

// The Emacs mode's font-lock words: the region between BEGIN and END lines (included).
std::string emacs_keywords();
inline constexpr std::string_view EMACS_BEGIN =
    ";; The words below are written by editor_grammars from the language's tables";
inline constexpr std::string_view EMACS_END = ";; End of the written words.";

// `mode` (the Emacs mode's text) with its written region replaced by emacs_keywords();
// nothing when the region's first or last line is missing, or they are out of order.
[[nodiscard]] std::optional<std::string> with_emacs_keywords(std::string_view mode);

// One written file: its path under the source tree, and its text given what the file holds
// now (the Emacs mode keeps everything outside its region); nothing when it cannot be written.
struct WrittenFile {
  std::string_view path;
  std::optional<std::string> (*text)(std::string_view current);
};
const std::vector<WrittenFile>& written_files();

}  // namespace editor_grammars
