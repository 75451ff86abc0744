// The layout: every golden source and many generated ones compile to the same .dbd and .h
// bytes after formatting, a second run changes nothing, and every comment is still there;
// then the command: printing, -w, --check, and a source with errors left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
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

// The comments of a source, each without what the layout may change in it: the line ends
// (the file's own) and the blanks that begin its lines after the first (it moves as a whole).
std::vector<std::string> comments_of(const std::string& source) {
  ddl::Analysis a = ddl::analyze(source);
  std::vector<std::string> comments;
  for (const ddl::Lexeme& token : a.tokens) {
    if (token.kind != ddl::TK_COMMENT) continue;
    std::string text;
    bool line_start = false;
    for (char c : a.text(token)) {
      if (c == '\r') continue;
      if (line_start && (c == ' ' || c == '\t')) continue;
      line_start = c == '\n';
      text += c;
    }
    comments.push_back(text);
  }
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

// Trailing comments, comments over several lines, blank lines before a brace and line ends:
// each source's layout, which a second run keeps.
TEST(Format, CommentsAndLineEnds) {
  const std::string wide(70, 'w'), narrow(60, 'n');
  const struct {
    const char* what;
    std::string source, expected;
  } cases[] = {
      {"a run lines up one space after its longest code; a blank line or a line without a "
       "comment ends it",
       "prefix p; struct a { key int x; /* k */ char name[40]; /* n */\n"
       "connect b; /* c */\n\nlong y; /* y */\nint z;\nint w; /* w */\nint v; /* v */ };\n"
       "struct b { int q; };",
       "prefix p;\n\nstruct a\n    {\n"
       "    key int x;     /* k */\n"
       "    char name[40]; /* n */\n"
       "    connect b;     /* c */\n"
       "\n"
       "    long y; /* y */\n"
       "    int z;\n"
       "    int w; /* w */\n"
       "    int v; /* v */\n"
       "    };\n\nstruct b\n    {\n    int q;\n    };\n"},
      {"a comment that would pass column 100 stays one space after its code",
       "prefix p; struct a { int x; /* " + wide + " */\nchar name[10]; /* " + narrow +
           " */\nlong longer_name[20]; /* short */ };",
       "prefix p;\n\nstruct a\n    {\n"
       "    int x; /* " +
           wide +
           " */\n"
           "    char name[10];        /* " +
           narrow +
           " */\n"
           "    long longer_name[20]; /* short */\n"
           "    };\n"},
      {"comments after code on the same line are trailing together; one before code is not",
       "prefix p; struct a { int /* t */ x; /* a */ /* b */\nchar yy; /* c */ };",
       "prefix p;\n\nstruct a\n    {\n"
       "    int /* t */ x; /* a */ /* b */\n"
       "    char yy;       /* c */\n"
       "    };\n"},
      {"a comment's later lines move with its first, and it ends the run",
       "prefix p;\nstruct a {\n        /* first\n         * second\n\n         */\n"
       "  int b; /* x\n            y */\n  char cc[2]; /* z */\n};",
       "prefix p;\n\nstruct a\n    {\n"
       "    /* first\n     * second\n\n     */\n"
       "    int b; /* x\n              y */\n"
       "    char cc[2]; /* z */\n"
       "    };\n"},
      {"lined up, a comment's later lines move as far as its first",
       "prefix p; struct a { char name[40]; /* n */\nint b; /* one\n    two */ };",
       "prefix p;\n\nstruct a\n    {\n"
       "    char name[40]; /* n */\n"
       "    int b;         /* one\n                two */\n"
       "    };\n"},
      {"a later line with fewer blanks than the move to the left starts at column 0",
       "prefix p;\nstruct a {\n\t\t/* tabbed\n  x */\n int b; };",
       "prefix p;\n\nstruct a\n    {\n    /* tabbed\nx */\n    int b;\n    };\n"},
      {"blank lines before a closing brace go, before a comment they stay",
       "prefix p; struct a { int b;\n\n/* last */\n\n}\n\n; struct c { int d;\n\n};",
       "prefix p;\n\nstruct a\n    {\n    int b;\n\n    /* last */\n    };\n\n"
       "struct c\n    {\n    int d;\n    };\n"},
      {"a CRLF source keeps CRLF everywhere, inside comments too",
       "prefix p;\r\nstruct a { int b; /* one\ntwo */\r\n};\r\n",
       "prefix p;\r\n\r\nstruct a\r\n    {\r\n    int b; /* one\r\ntwo */\r\n    };\r\n"},
      {"an LF source gets LF inside comments too",
       "prefix p;\nstruct a { int b; /* one\r\n two */ };",
       "prefix p;\n\nstruct a\n    {\n    int b; /* one\ntwo */\n    };\n"},
      {"the first line end decides", "/* head */\r\nprefix p;\nstruct a { int b; };\n",
       "/* head */\r\nprefix p;\r\n\r\nstruct a\r\n    {\r\n    int b;\r\n    };\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> formatted = ddltool::format_source(ddl::analyze(c.source), c.source);
    ASSERT_TRUE(formatted);
    EXPECT_EQ(*formatted, c.expected);
    EXPECT_EQ(ddltool::format_source(ddl::analyze(c.expected), c.expected), c.expected)
        << "a second run changes it";
    EXPECT_EQ(comments_of(*formatted), comments_of(c.source));
  }
}

// The examples we ship and the schemas of the README (its code blocks that hold a prefix
// statement) are in the layout, so a team that turns on fmt --check in CI changes nothing.
TEST(Format, TheBundledSourcesAreLaidOut) {
  std::vector<std::pair<std::string, std::string>> sources;
  for (const char* example :
       {"examples/shop.ddl", "examples/library.ddl", "examples/consumer/schema/shop.ddl"})
    sources.emplace_back(example,
                         testing_support::read_file(std::string(SOURCE_ROOT) + "/" + example));
  std::string readme = testing_support::read_file(std::string(SOURCE_ROOT) + "/README.md");
  std::string block;
  bool fenced = false;
  auto take = [&] {
    if (block.rfind("prefix ", 0) == 0 || block.find("\nprefix ") != std::string::npos)
      sources.emplace_back("README", block);
    block.clear();
  };
  std::size_t at = 0;
  while (at < readme.size()) {
    std::size_t end = readme.find('\n', at);
    if (end == std::string::npos) end = readme.size();
    std::string line = readme.substr(at, end - at);
    at = end + 1;
    if (line.rfind("```", 0) == 0) {
      if (fenced) take();
      fenced = !fenced;
    } else if (fenced) {
      block += line + "\n";
    } else if (line.rfind("    ", 0) == 0 || (line.empty() && !block.empty())) {
      block += line.empty() ? "\n" : line.substr(4) + "\n";  // a block indented by four
    } else if (!block.empty()) {
      while (block.size() > 1 && block.substr(block.size() - 2) == "\n\n")
        block.pop_back();
      take();
    }
  }
  EXPECT_GE(sources.size(), 6u) << "the README's three schemas are not all found";
  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name + ":\n" + source);
    EXPECT_EQ(ddltool::format_source(ddl::analyze(source), source), source);
  }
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
  EXPECT_EQ(failed.err, dir.file("broken.ddl") + ":1:27: error: expected ';' after \"b\" [102]\n")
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

// A file system that refuses to open the watched names and counts the attempts, so that a
// run that would open a FIFO (and wait for its other end) fails the test instead of hanging.
struct WatchingOpens : io::FileSystem {
  std::vector<std::string> watched;
  int attempts = 0;
  int open(const char* path, int flags, mode_t mode) override {
    if (std::find(watched.begin(), watched.end(), path) != watched.end()) {
      ++attempts;
      errno = EACCES;
      return -1;
    }
    return io::FileSystem::open(path, flags, mode);
  }
};

// -w writes back regular files and links to them only: a FIFO, a device or a directory (or a
// link to one) is refused by name with status 2 before it is opened at all, and the other
// files of the run are still written.
TEST(FmtCommand, WriteBackRefusesWhatIsNotARegularFile) {
  const std::string loose = "prefix p; struct a { int b; };";
  const std::string laid_out = "prefix p;\n\nstruct a\n    {\n    int b;\n    };\n";
  struct Case {
    const char* what;
    std::function<std::string(TempDir&)> make;  // makes the operand, returns its name
    std::string kind;                           // as the refusal names it
  };
  const Case cases[] = {
      {"a FIFO",
       [](TempDir& dir) {
         EXPECT_EQ(::mkfifo(dir.file("pipe.ddl").c_str(), 0600), 0);
         return dir.file("pipe.ddl");
       },
       "a FIFO"},
      {"a link to a FIFO",
       [](TempDir& dir) {
         EXPECT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
         std::filesystem::create_symlink("pipe", dir.file("link.ddl"));
         return dir.file("link.ddl");
       },
       "a FIFO"},
      {"a character device", [](TempDir&) { return std::string("/dev/null"); },
       "a character device"},
      {"a directory",
       [](TempDir& dir) {
         std::filesystem::create_directory(dir.file("folder.ddl"));
         return dir.file("folder.ddl");
       },
       "a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string operand = c.make(dir);
    dir.write("loose.ddl", loose);
    const std::string before = dir.listing();
    WatchingOpens fs;
    fs.watched = {operand, std::filesystem::weakly_canonical(operand).string()};
    io::Console out, err;
    EXPECT_EQ(ddltool::run_ddltool({"fmt", "-w", operand, dir.file("loose.ddl")}, out, err, fs), 2);
    EXPECT_EQ(err.text(), operand + ": is " + c.kind + "; -w writes back regular files only\n");
    EXPECT_EQ(fs.attempts, 0) << "opened before it was refused";
    EXPECT_EQ(dir.read("loose.ddl"), laid_out) << "the regular file is written";
    EXPECT_EQ(dir.listing(), before) << "nothing made or removed beside them";
  }
  // A link to a regular file is written through: the file gets the layout, the link stays.
  TempDir dir;
  dir.write("real.ddl", loose);
  std::filesystem::create_symlink("real.ddl", dir.file("link.ddl"));
  Outcome linked = ddltool_run({"fmt", "-w", dir.file("link.ddl")});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(dir.read("real.ddl"), laid_out);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ddl")));
}

// A file replaced by a FIFO after it was read and before its layout is written back: the
// name is looked at again just before it is opened for writing, and refused.
TEST(FmtCommand, WriteBackRefusesAFileReplacedByAFifoWhileFormatting) {
  TempDir dir;
  dir.write("loose.ddl", "prefix p; struct a { int b; };");
  struct SwapsAfterReading : WatchingOpens {
    std::string path;
    int opened = -1;
    int open(const char* name, int flags, mode_t mode) override {
      int fd = WatchingOpens::open(name, flags, mode);
      if (name == path && opened < 0) opened = fd;
      return fd;
    }
    int close(int fd) override {
      int closed = io::FileSystem::close(fd);
      if (fd == opened) {  // the source is read: a FIFO takes its name
        EXPECT_EQ(::unlink(path.c_str()), 0);
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        watched = {path};
      }
      return closed;
    }
  } fs;
  fs.path = dir.file("loose.ddl");
  io::Console out, err;
  EXPECT_EQ(ddltool::run_ddltool({"fmt", "-w", fs.path}, out, err, fs), 2);
  EXPECT_EQ(err.text(), fs.path + ": is a FIFO; -w writes back regular files only\n");
  EXPECT_EQ(fs.attempts, 0);
  EXPECT_EQ(dir.listing(), "loose.ddl\n");
}

// "-" is standard input: laid out on standard output, or checked under the name <stdin>.
TEST(FmtCommand, StandardInput) {
  TempDir dir;
  const std::string loose = "prefix p;\r\nstruct a { int b; };";
  const std::string laid_out = "prefix p;\r\n\r\nstruct a\r\n    {\r\n    int b;\r\n    };\r\n";
  const struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out, err;
  } cases[] = {
      {{"fmt", "-"}, loose, 0, laid_out, ""},
      {{"fmt", "--check", "-"}, loose, 1, "<stdin>\n", ""},
      {{"fmt", "--check", "-"}, laid_out, 0, "", ""},
      {{"fmt", "-"},
       "struct",
       1,
       "",
       "<stdin>:1:1: warning: \"prefix\" not defined, assuming \"test\" [100]\n"
       "<stdin>:1:7: error: unexpected end of file [100]\n"},
      {{"fmt", "-w", "-"},
       loose,
       2,
       "",
       "DDLTOOL fmt: -w cannot write back standard input (-)\n"
       "usage: DDLTOOL fmt [-w | --check] FILE...\n"},
      {{"fmt", "-", "-"},
       loose,
       2,
       "",
       "DDLTOOL fmt: standard input (-) given twice\n"
       "usage: DDLTOOL fmt [-w | --check] FILE...\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.input);
    dir.write("input", c.input);
    int fd = ::open(dir.file("input").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    io::Console out, err;
    int status = ddltool::run_ddltool(c.args, out, err, io::real_file_system(), fd);
    ::close(fd);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ(err.text(), c.err);
  }
}

// Standard input that cannot be read (here a folder) is named as <stdin>, and nothing is
// written; for --check too, which must not take it for a laid-out source.
TEST(FmtCommand, StandardInputThatCannotBeRead) {
  TempDir dir;
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (const char* option : {"-", "--check"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> args = {"fmt", option};
    if (args.back() != "-") args.push_back("-");
    io::Console out, err;
    EXPECT_EQ(ddltool::run_ddltool(args, out, err, io::real_file_system(), fd), 2);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "<stdin>: cannot read: Is a directory\n");
  }
  ::close(fd);
}

}  // namespace
