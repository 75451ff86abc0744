// The layout: every golden source and many generated ones compile to the same .dbd and .h
// bytes after formatting, a second run changes nothing, and every comment is still there;
// then the command: printing, -w, --check, and a source with errors left as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ddl/analysis.h"
#include "ddltool/ddltool.h"
#include "ddltool/format.h"
#include "tests/support/compile.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

struct Outputs {
  int status = -1;
  std::string dbd, header;
};

Outputs compile_both(const std::string& source) {
  TempDir dir;
  dir.write("schema.ddl", source);
  Outputs out;
  out.status = testing_support::run_compiler(dir.file("schema")).status;
  if (dir.exists("schema.dbd")) out.dbd = dir.read("schema.dbd");
  if (dir.exists("schema.h")) out.header = dir.read("schema.h");
  return out;
}

std::vector<std::string> comments_of(const std::string& source) {
  ddl::Analysis a = ddl::analyze(source);
  std::vector<std::string> comments;
  for (const ddl::Lexeme& token : a.tokens)
    if (token.kind == ddl::TK_COMMENT) comments.emplace_back(a.text(token));
  return comments;
}

// Formats `source` and checks what the layout promises. Returns whether it was formatted.
bool check_layout(const std::string& source) {
  ddl::Analysis analysis = ddl::analyze(source);
  std::optional<std::string> formatted = ddltool::format_source(analysis, source);
  if (!formatted) return false;
  Outputs before = compile_both(source), after = compile_both(*formatted);
  EXPECT_EQ(before.status, 0);
  EXPECT_EQ(after.status, before.status);
  EXPECT_FALSE(before.dbd.empty());
  EXPECT_EQ(after.dbd, before.dbd) << *formatted;
  EXPECT_EQ(after.header, before.header) << *formatted;
  std::optional<std::string> again = ddltool::format_source(ddl::analyze(*formatted), *formatted);
  EXPECT_EQ(again, formatted) << "not idempotent";
  EXPECT_EQ(comments_of(*formatted), comments_of(source));
  return true;
}

// The .ddl inputs of the golden cases ("--- file NAME.ddl" up to the next "--- ").
std::vector<std::string> golden_sources() {
  std::vector<std::string> sources;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(SOURCE_ROOT) + "/tests/golden")) {
    if (entry.path().extension() != ".golden") continue;
    std::string text = testing_support::read_file(entry.path());
    std::size_t at = 0;
    while ((at = text.find("--- file ", at)) != std::string::npos) {
      std::size_t line_end = text.find('\n', at);
      std::string header = text.substr(at, line_end - at);
      at = line_end + 1;
      if (header.find(".ddl") == std::string::npos) continue;
      std::size_t end = text.find("\n--- ", line_end);
      std::string body = text.substr(line_end + 1, end - line_end);
      if (header.find("noeol") != std::string::npos && !body.empty()) body.pop_back();
      sources.push_back(body);
    }
  }
  return sources;
}

TEST(Format, EveryGoldenSourceAndTheExampleCompileTheSame) {
  std::vector<std::string> sources = golden_sources();
  sources.push_back(testing_support::library_source());
  sources.push_back(testing_support::kWorkedExample);
  int formatted = 0;
  for (const std::string& source : sources) {
    SCOPED_TRACE(source.substr(0, 200));
    formatted += check_layout(source);
  }
  EXPECT_GE(formatted, 8) << "of " << sources.size() << " sources";
}

// A schema of random records, fields and connections, its tokens apart by random blanks and
// comments (some over several lines, some holding non-ASCII bytes and stars).
std::string generated_schema(unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const char* types[] = {
      "unsigned char", "unsigned int", "unsigned short", "unsigned long", "unsigned", "char",
      "int",           "short",        "long",           "float",         "double"};
  const char* blanks[] = {" ", "\n", "\t", "\r\n", "\n\n", "  \n    ", "\n\n\n"};
  const char* comments[] = {"/* c */", "/**/", "/* é * / 𝄞 */", "/* two\n   lines */",
                            "/*****\n * banner\n *****/"};
  std::vector<std::string> tokens;
  auto words = [&tokens](std::string text) {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t space = text.find(' ', at);
      tokens.push_back(text.substr(at, space - at));
      if (space == std::string::npos) break;
      at = space + 1;
    }
  };
  if (pick(5)) words("prefix p" + std::to_string(seed % 1000) + " ;");
  std::size_t records = 1 + pick(5);
  std::vector<std::vector<std::string>> fields(records);
  for (auto& list : fields)
    for (std::size_t f = pick(5); f > 0; --f)
      list.push_back("f" + std::to_string(list.size()));
  for (std::size_t r = 0; r < records; ++r) {
    words("struct r" + std::to_string((r * 7 + seed) % records) + "_x {");
    for (const std::string& name : fields[r]) {
      std::string statement = std::string(pick(3) ? "" : "key ") + types[pick(11)] + " " + name;
      if (pick(2)) statement += " [ " + std::to_string(1 + pick(20)) + " ]";
      words(statement + " ;");
    }
    for (std::size_t m = 0; m < records; ++m) {
      if (m == r || pick(3)) continue;
      std::string statement = "connect r" + std::to_string((m * 7 + seed) % records) + "_x";
      if (!fields[m].empty() && pick(2)) statement += " key " + fields[m][pick(fields[m].size())];
      words(statement + " ;");
    }
    words("} ;");
  }
  std::string source;
  for (const std::string& token : tokens) {
    source += token;
    source += pick(6) ? blanks[pick(std::size(blanks))] : comments[pick(std::size(comments))];
  }
  return source;
}

TEST(Format, GeneratedSchemasCompileTheSame) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::string source = generated_schema(seed);
    SCOPED_TRACE(source);
    EXPECT_TRUE(check_layout(source)) << "a generated schema does not compile";
  }
}

TEST(Format, TheLayoutItself) {
  const std::string source =
      "/* head */ prefix p;/* after prefix */\n"
      "/* describes a */\n"
      "struct a{key int x;/* of x */char y [ 3 ];\n\n\n"
      "/* loose */\n\n"
      "connect b key z;};struct b{long z;};\x1a trailing bytes";
  const std::string expected =
      "/* head */ prefix p; /* after prefix */\n"
      "\n"
      "/* describes a */\n"
      "struct a\n"
      "    {\n"
      "    key int x; /* of x */\n"
      "    char y[3];\n"
      "\n"
      "    /* loose */\n"
      "\n"
      "    connect b key z;\n"
      "    };\n"
      "\n"
      "struct b\n"
      "    {\n"
      "    long z;\n"
      "    };\n"
      "\x1a trailing bytes";
  EXPECT_EQ(ddltool::format_source(ddl::analyze(source), source), expected);
  // The description of a stays its comment, x keeps its own.
  ddl::Analysis a = ddl::analyze(expected);
  ASSERT_EQ(a.records.size(), 2u);
  EXPECT_EQ(a.description(a.records[0]), "describes a");
  EXPECT_EQ(a.description(a.fields[0]), "of x");
  EXPECT_EQ(a.description(a.fields[1]), "");
}

struct Outcome {
  int status;
  std::string out, err;
};

Outcome ddltool_run(const std::vector<std::string>& args) {
  io::Console out, err;
  int status = ddltool::run_ddltool(args, out, err, io::real_file_system());
  return {status, out.text(), err.text()};
}

TEST(FmtCommand, PrintWriteCheckAndErrors) {
  TempDir dir;
  const std::string loose = "prefix p; struct a { int b; };";
  const std::string laid_out = "prefix p;\n\nstruct a\n    {\n    int b;\n    };\n";
  const std::string broken = "prefix p; struct a { int b };";
  dir.write("loose.ddl", loose);
  dir.write("done.ddl", laid_out);
  dir.write("broken.ddl", broken);

  Outcome printed = ddltool_run({"fmt", dir.file("loose.ddl"), dir.file("done.ddl")});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, laid_out + laid_out);

  Outcome checked = ddltool_run({"fmt", "--check", dir.file("loose.ddl"), dir.file("done.ddl")});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out, dir.file("loose.ddl") + "\n");

  Outcome failed = ddltool_run({"fmt", "-w", dir.file("broken.ddl"), dir.file("loose.ddl")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, dir.file("broken.ddl") + ":1:28: error: unexpected token \"}\" [101]\n" +
                            dir.file("broken.ddl") + ":1:30: error: unexpected end of file [100]\n")
      << failed.err;
  EXPECT_EQ(dir.read("broken.ddl"), broken) << "a source with errors is left as it was";
  EXPECT_EQ(dir.read("loose.ddl"), laid_out) << "the other file is written";
  EXPECT_EQ(dir.listing(), "broken.ddl\ndone.ddl\nloose.ddl\n") << "no temporary file is left";

  EXPECT_EQ(ddltool_run({"fmt", "--check", dir.file("loose.ddl")}).status, 0);
  // A file whose new text cannot be put in place: the status says so, the file is as it
  // was and no temporary file stays behind.
  struct RenameFails : io::FileSystem {
    int rename(const char*, const char*) override {
      errno = EIO;
      return -1;
    }
  } failing;
  dir.write("loose.ddl", loose);
  io::Console out, err;
  EXPECT_EQ(ddltool::run_ddltool({"fmt", "-w", dir.file("loose.ddl")}, out, err, failing), 2);
  EXPECT_EQ(err.text(), dir.file("loose.ddl") +
                            ": cannot write: Input/output error; the file is left as it was\n");
  EXPECT_EQ(dir.read("loose.ddl"), loose);
  EXPECT_EQ(dir.listing(), "broken.ddl\ndone.ddl\nloose.ddl\n");
}

}  // namespace
