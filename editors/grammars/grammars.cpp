// The writers of the editors' highlighting. What a word is comes from the scanner's rule: a
// run of name bytes, each not directly followed by '*' (a byte followed by '*' begins no
// word and is a stray token of its own); a keyword or a constant is such a word whole. The
// TextMate grammar follows that rule exactly, so that every byte the scanner reads as part of
// a token lies in a scope; Vim's and Emacs's word syntax is coarser, as before.
#include "editors/grammars/grammars.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "dbd/dbd_format.h"
#include "dbd/field_types.h"
#include "ddl/scanner.h"
#include "ddl/token.h"

namespace editor_grammars {

namespace {

using Json = nlohmann::ordered_json;

// The keywords after which a record's name comes: "struct NAME", "connect NAME".
constexpr ddl::Token RECORD_INTRODUCERS[] = {ddl::TK_STRUCT, ddl::TK_CONNECT};

constexpr std::string_view KEYWORD = "keyword.other.ddl";
constexpr std::string_view TYPE = "storage.type.ddl";
constexpr std::string_view RECORD_NAME = "entity.name.type.record.ddl";

// The TextMate scope of each kind of token: "" for the kinds that cover no byte and for the
// keywords, which is_type_word below sorts into KEYWORD and TYPE, so that a new keyword needs
// no row here.
constexpr std::array<std::string_view, ddl::TOKEN_KIND_COUNT> token_scopes() {
  std::array<std::string_view, ddl::TOKEN_KIND_COUNT> scopes{};
  scopes[ddl::TK_LBRACE] = "punctuation.section.block.begin.ddl";
  scopes[ddl::TK_RBRACE] = "punctuation.section.block.end.ddl";
  scopes[ddl::TK_LBRACKET] = "punctuation.section.brackets.begin.ddl";
  scopes[ddl::TK_RBRACKET] = "punctuation.section.brackets.end.ddl";
  scopes[ddl::TK_SEMICOLON] = "punctuation.terminator.statement.ddl";
  scopes[ddl::TK_IDENT] = "variable.other.ddl";
  scopes[ddl::TK_CONSTANT] = "constant.numeric.integer.ddl";
  scopes[ddl::TK_STRAY] = "invalid.illegal.stray.ddl";
  scopes[ddl::TK_COMMENT] = "comment.block.ddl";
  return scopes;
}
constexpr std::array<std::string_view, ddl::TOKEN_KIND_COUNT> SCOPES = token_scopes();

// Whether a keyword is one of the words a type is written with.
bool is_type_word(std::string_view word) {
  for (const dbd::FieldType& type : dbd::FIELD_TYPES) {
    std::string_view words = type.keywords;
    while (!words.empty()) {
      const std::size_t blank = words.find(' ');
      if (words.substr(0, blank) == word) return true;
      words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    }
  }
  return false;
}

// The keywords that are types' words, or those that are not, in the table's order.
std::vector<std::string_view> keywords(bool types) {
  std::vector<std::string_view> words;
  for (std::string_view word : ddl::KEYWORDS)
    if (is_type_word(word) == types) words.push_back(word);
  return words;
}

std::string_view keyword_text(ddl::Token kind) {
  return ddl::KEYWORDS[kind - ddl::TK_PREFIX];
}

// The kind a single printable byte reads as on its own.
ddl::Token kind_of_byte(unsigned char byte) {
  const char text[] = {static_cast<char>(byte), '\0'};
  const auto token = ddl::single_token(std::string_view(text, 1));
  return token ? token->kind : ddl::TK_NONE;
}

bool is_punctuation(unsigned char byte) {
  const ddl::Token kind = kind_of_byte(byte);
  return kind >= ddl::TK_LBRACE && kind <= ddl::TK_SEMICOLON;
}

// The printable bytes but the blank, in runs of consecutive bytes that `keep` accepts.
template <typename Keep>
std::vector<std::pair<unsigned char, unsigned char>> runs(Keep keep) {
  std::vector<std::pair<unsigned char, unsigned char>> found;
  for (int b = 0x21; b < 0x7F; ++b) {
    if (!keep(static_cast<unsigned char>(b))) continue;
    if (!found.empty() && found.back().second + 1 == b)
      found.back().second = static_cast<unsigned char>(b);
    else
      found.emplace_back(static_cast<unsigned char>(b), static_cast<unsigned char>(b));
  }
  return found;
}

// A byte inside a regular expression's character class or outside it: the bytes that mean
// something in either place escaped, the others as they are.
std::string regex_byte(unsigned char byte) {
  constexpr std::string_view SPECIAL = "\\^$.|?*+()[]{}-&/";
  const auto c = static_cast<char>(byte);
  return SPECIAL.find(c) == std::string_view::npos ? std::string(1, c) : std::string{'\\', c};
}

template <typename Keep>
std::string regex_class(Keep keep) {
  std::string out = "[";
  for (auto [first, last] : runs(keep)) {
    out += regex_byte(first);
    if (last > first + 1) out += '-';
    if (last > first) out += regex_byte(last);
  }
  return out + "]";
}

std::string regex_text(std::string_view text) {
  std::string out;
  for (char c : text)
    out += regex_byte(static_cast<unsigned char>(c));
  return out;
}

std::string alternatives(const std::vector<std::string_view>& words) {
  std::string out;
  for (std::string_view word : words)
    out += (out.empty() ? "" : "|") + regex_text(word);
  return out;
}

// The pieces of the TextMate grammar's expressions.
struct WordRule {
  std::string name_byte = regex_class(dbd::is_name_byte);
  // A byte that may stand in a word: a name byte not directly followed by '*'.
  std::string word_byte = name_byte + "(?!\\*)";
  std::string word = "(?:" + word_byte + ")+";
  // After a whole word: its last byte is no byte followed by '*', and no word byte follows.
  std::string word_end = "(?!\\*)(?!" + word_byte + ")";
  std::string end_marker = "\\x{" + hex(ddl::END_MARKER) + "}";

  static std::string hex(char byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(byte);
    return {digits[b >> 4], digits[b & 15]};
  }
};

Json captured(std::string_view scope) {
  return Json{{"1", {{"name", scope}}}};
}

Json comment_rule(const WordRule& w) {
  const std::string delimiter = "punctuation.definition.comment.ddl";
  return {{"name", SCOPES[ddl::TK_COMMENT]},
          {"begin", regex_text(ddl::COMMENT_OPEN)},
          {"beginCaptures", {{"0", {{"name", delimiter}}}}},
          // A comment left open runs to the end marker.
          {"end", regex_text(ddl::COMMENT_CLOSE) + "|(?=" + w.end_marker + ")"},
          {"endCaptures", {{"0", {{"name", delimiter}}}}}};
}

// "struct" or "connect", then (past blanks, line ends and comments) the record's name. Any
// other token after the keyword ends the rule without a name.
Json record_name_rule(const WordRule& w) {
  std::vector<std::string_view> introducers;
  for (ddl::Token kind : RECORD_INTRODUCERS)
    introducers.push_back(keyword_text(kind));
  std::string other_token = "(?=" + regex_class(is_punctuation) + "|" + w.end_marker + "|" +
                            regex_text(ddl::COMMENT_OPEN.substr(0, 1)) + "(?!" +
                            regex_text(ddl::COMMENT_OPEN.substr(1)) + ")|" + w.name_byte + "\\*)";
  return {{"begin", "(" + alternatives(introducers) + ")" + w.word_end},
          {"beginCaptures", captured(KEYWORD)},
          {"end", "(" + w.word + ")|" + other_token},
          {"endCaptures", captured(RECORD_NAME)},
          {"patterns", Json::array({{{"include", "#comment"}}})}};
}

Json word_rule(std::string_view scope, const std::string& expression, const WordRule& w) {
  return {{"name", scope}, {"match", expression + w.word_end}};
}

Json punctuation_rules() {
  Json rules = Json::array();
  for (auto [first, last] : runs(is_punctuation))
    for (int b = first; b <= last; ++b)
      rules.push_back({{"name", SCOPES[kind_of_byte(static_cast<unsigned char>(b))]},
                       {"match", regex_byte(static_cast<unsigned char>(b))}});
  return rules;
}

}  // namespace

std::string textmate_grammar() {
  const WordRule w;
  Json repository;
  repository["end-marker"] = {
      {"name", "comment.block.ignored.ddl"}, {"begin", w.end_marker}, {"end", "(?!)"}};
  repository["comment"] = comment_rule(w);
  repository["record-name"] = record_name_rule(w);
  repository["keyword"] = word_rule(KEYWORD, "(?:" + alternatives(keywords(false)) + ")", w);
  repository["type"] = word_rule(TYPE, "(?:" + alternatives(keywords(true)) + ")", w);
  repository["constant"] = word_rule(SCOPES[ddl::TK_CONSTANT], "[0-9]+", w);
  repository["name"] = {{"name", SCOPES[ddl::TK_IDENT]}, {"match", w.word}};
  repository["punctuation"] = {{"patterns", punctuation_rules()}};
  // A name byte directly followed by '*', or a '/' that opens no comment: a token of one byte
  // that no statement accepts. Tried last, when no other rule starts at the byte.
  repository["stray"] = {{"name", SCOPES[ddl::TK_STRAY]},
                         {"match", w.name_byte.substr(0, w.name_byte.size() - 1) +
                                       regex_text(ddl::COMMENT_OPEN.substr(0, 1)) + "]"}};

  // The rules in the order they are tried where several start at the same byte.
  Json patterns = Json::array();
  for (const char* rule : {"end-marker", "comment", "record-name", "keyword", "type", "constant",
                           "name", "punctuation", "stray"})
    patterns.push_back({{"include", std::string("#") + rule}});

  const Json grammar = {
      {"comment",
       "Data definition sources. Written by editor_grammars from the language's tables "
       "(cmake --build --preset default --target editor-grammars); edit those, not this."},
      {"name", "DDL"},
      {"scopeName", "source.ddl"},
      {"fileTypes", {"ddl"}},
      {"patterns", patterns},
      {"repository", repository}};
  return grammar.dump(2) + "\n";
}

static_assert(ddl::TK_RBRACE == ddl::TK_LBRACE + 1 && ddl::TK_RBRACKET == ddl::TK_LBRACKET + 1);

std::string language_configuration() {
  Json brackets = Json::array(), pairs = Json::array();
  // The punctuation that opens and closes: the byte after an opener in the table's order.
  for (auto [first, last] : runs(is_punctuation))
    for (int b = first; b <= last; ++b) {
      const ddl::Token kind = kind_of_byte(static_cast<unsigned char>(b));
      if (kind != ddl::TK_LBRACE && kind != ddl::TK_LBRACKET) continue;
      const auto closing = static_cast<ddl::Token>(kind + 1);
      for (int c = 0x21; c < 0x7F; ++c)
        if (kind_of_byte(static_cast<unsigned char>(c)) == closing) {
          const std::string open(1, static_cast<char>(b)), close(1, static_cast<char>(c));
          brackets.push_back({open, close});
          pairs.push_back({{"open", open}, {"close", close}});
        }
    }
  Json surrounding = brackets;
  pairs.push_back({{"open", ddl::COMMENT_OPEN},
                   {"close", " " + std::string(ddl::COMMENT_CLOSE)},
                   {"notIn", {"comment"}}});
  const WordRule w;
  const Json configuration = {
      {"comments", {{"blockComment", {ddl::COMMENT_OPEN, ddl::COMMENT_CLOSE}}}},
      {"brackets", brackets},
      {"autoClosingPairs", pairs},
      {"surroundingPairs", surrounding},
      {"wordPattern", w.name_byte + "+"}};
  return configuration.dump(2) + "\n";
}

namespace {

std::string joined(const std::vector<std::string_view>& words, std::string_view between,
                   std::string_view quote = "") {
  std::string out;
  for (std::string_view word : words) {
    if (!out.empty()) out += between;
    out += quote;
    out += word;
    out += quote;
  }
  return out;
}

std::vector<std::string_view> introducer_words() {
  std::vector<std::string_view> words;
  for (ddl::Token kind : RECORD_INTRODUCERS)
    words.push_back(keyword_text(kind));
  return words;
}

// Vim's regular expressions escape fewer bytes: only the delimiters' '*' here.
std::string vim_text(std::string_view text) {
  std::string out;
  for (char c : text)
    out += c == '*' ? std::string("\\*") : std::string(1, c);
  return out;
}

}  // namespace

std::string vim_syntax() {
  std::string iskeyword;
  for (auto [first, last] : runs(dbd::is_name_byte)) {
    if (!iskeyword.empty()) iskeyword += ',';
    iskeyword += std::to_string(first);
    if (last > first) iskeyword += '-' + std::to_string(last);
  }
  std::string out;
  out +=
      "\" Vim syntax file for data definition sources (.ddl): the statement keywords, the types,\n";
  out += "\" decimal constants, comments, and the names that " +
         joined(introducer_words(), " and ") + " introduce.\n";
  out += "\" Words are runs of printable characters other than the punctuation and /, and the\n";
  out +=
      "\" keywords match case-sensitively, as the compiler reads them. Written by "
      "editor_grammars\n";
  out +=
      "\" from the language's tables (cmake --build --preset default --target editor-grammars).\n";
  out += "if exists(\"b:current_syntax\")\n  finish\nendif\n\n";
  out += "syn iskeyword " + iskeyword + "\n";
  out += "syn keyword ddlStatement " + joined(keywords(false), " ") + "\n";
  out += "syn keyword ddlType " + joined(keywords(true), " ") + "\n";
  out += "syn match ddlConstant \"\\<\\d\\+\\>\"\n";
  out += "syn match ddlRecordName \"\\%(\\<\\%(" + joined(introducer_words(), "\\|") +
         "\\)\\_s\\+\\)\\@<=\\k\\+\"\n";
  out += "syn region ddlComment start=\"" + vim_text(ddl::COMMENT_OPEN) + "\" end=\"" +
         vim_text(ddl::COMMENT_CLOSE) + "\" contains=@Spell\n\n";
  out += "hi def link ddlStatement Statement\n";
  out += "hi def link ddlType Type\n";
  out += "hi def link ddlConstant Number\n";
  out += "hi def link ddlRecordName Identifier\n";
  out += "hi def link ddlComment Comment\n\n";
  out += "let b:current_syntax = \"ddl\"\n";
  return out;
}

std::string emacs_keywords() {
  std::string out;
  out += std::string(EMACS_BEGIN) + "\n";
  out += ";; (cmake --build --preset default --target editor-grammars); edit those, not these.\n";
  out += "(defconst ddl-font-lock-keywords\n";
  out += "  `((,(regexp-opt '(" + joined(keywords(false), " ", "\"") +
         ") 'symbols) . font-lock-keyword-face)\n";
  out += "    (,(regexp-opt '(" + joined(keywords(true), " ", "\"") + ") 'symbols)\n";
  out += "     . font-lock-type-face)\n";
  out +=
      "    (\"\\\\_<\\\\(?:" + joined(introducer_words(), "\\\\|") +
      "\\\\)[ \\t\\n]+\\\\(\\\\(?:\\\\sw\\\\|\\\\s_\\\\)+\\\\)\" 1 font-lock-function-name-face)\n";
  out += "    (\"\\\\_<[0-9]+\\\\_>\" . font-lock-constant-face))\n";
  out += "  \"What `ddl-mode' colours besides comments.\")\n";
  out += std::string(EMACS_END) + "\n";
  return out;
}

std::optional<std::string> with_emacs_keywords(std::string_view mode) {
  const std::size_t begin = mode.find(EMACS_BEGIN);
  if (begin == std::string_view::npos || (begin > 0 && mode[begin - 1] != '\n')) return {};
  const std::size_t end = mode.find(EMACS_END, begin);
  if (end == std::string_view::npos) return {};
  std::size_t after = end + EMACS_END.size();
  if (after < mode.size() && mode[after] == '\n') ++after;
  return std::string(mode.substr(0, begin)) + emacs_keywords() + std::string(mode.substr(after));
}

const std::vector<WrittenFile>& written_files() {
  static const std::vector<WrittenFile> files = {
      {"editors/vscode/syntaxes/ddl.tmLanguage.json",
       [](std::string_view) -> std::optional<std::string> { return textmate_grammar(); }},
      {"editors/vscode/language-configuration.json",
       [](std::string_view) -> std::optional<std::string> { return language_configuration(); }},
      {"editors/vim/syntax/ddl.vim",
       [](std::string_view) -> std::optional<std::string> { return vim_syntax(); }},
      {"editors/emacs/ddl-mode.el", with_emacs_keywords},
  };
  return files;
}

}  // namespace editor_grammars
