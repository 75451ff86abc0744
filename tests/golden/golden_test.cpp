// End-to-end golden tests. Every *.golden file below tests/golden is one self-contained case:
//
//   # free text saying what the case shows
//   $ SCHEMAC shop                  the command, run in a fresh directory
//   --- file shop.ddl               an input file, as text (add "noeol" for no final newline)
//   --- file-hex old.dbd            an input file, as a hex dump
//   --- status 0                    the expected exit status
//   --- stdout                      the expected standard output (text, "noeol" as above)
//   --- stderr                      the expected standard error; without it, nothing at all
//   --- output shop.h               an expected output file, as text
//   --- output-hex shop.dbd         an expected output file, as a hex dump
//   --- absent shop.h               a file that must not exist afterwards
//
// Run with GOLDEN_UPDATE=1 to rewrite the expected sections from what the programs do now;
// then read the diff before committing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

struct Section {
  std::string kind;  // file, file-hex, status, stdout, stderr, output, output-hex, absent
  std::string name;  // file name, or the status for "status"
  bool noeol = false;
  std::string body;  // decoded content
};

struct GoldenCase {
  std::string preamble;  // comment lines and the command line, kept as written
  std::vector<std::string> command;
  std::vector<Section> sections;
};

bool is_expectation(const std::string& kind) {
  return kind == "status" || kind == "stdout" || kind == "stderr" || kind == "output" ||
         kind == "output-hex" || kind == "absent";
}

std::string decode_hex(const std::string& text) {
  std::string bytes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    auto colon = line.find(':');
    std::istringstream tokens(colon == std::string::npos ? line : line.substr(colon + 1));
    std::string token;
    while (tokens >> token && token[0] != '|')
      bytes.push_back(static_cast<char>(std::stoul(token, nullptr, 16)));
  }
  return bytes;
}

std::string encode_hex(const std::string& bytes) {
  std::string out;
  char cell[32];
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    std::snprintf(cell, sizeof cell, "%08zx:", row);
    out += cell;
    std::string ascii;
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::snprintf(cell, sizeof cell, " %02x", c);
        out += cell;
        ascii += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
      } else {
        out += "   ";
      }
    }
    out += "  |" + ascii + "|\n";
  }
  return out;
}

GoldenCase parse_case(const std::string& text) {
  GoldenCase gc;
  std::istringstream in(text);
  std::string line;
  Section* current = nullptr;
  std::vector<std::string> raw;  // raw body lines per section
  std::vector<std::vector<std::string>> bodies;
  while (std::getline(in, line)) {
    if (line.rfind("--- ", 0) == 0) {
      std::istringstream words(line.substr(4));
      Section s;
      words >> s.kind >> s.name;
      std::string flag;
      while (words >> flag)
        s.noeol |= flag == "noeol";
      gc.sections.push_back(s);
      bodies.emplace_back();
      current = &gc.sections.back();
      continue;
    }
    if (!current) {
      gc.preamble += line + "\n";
      if (line.rfind("$ ", 0) == 0) {
        std::istringstream words(line.substr(2));
        std::string w;
        while (words >> w)
          gc.command.push_back(w);
      }
      continue;
    }
    bodies.back().push_back(line);
  }
  for (std::size_t i = 0; i < gc.sections.size(); ++i) {
    std::string body;
    for (auto& l : bodies[i])
      body += l + "\n";
    Section& s = gc.sections[i];
    if (s.kind == "file-hex" || s.kind == "output-hex") {
      s.body = decode_hex(body);
    } else {
      if (s.noeol && !body.empty()) body.pop_back();
      s.body = body;
    }
  }
  return gc;
}

std::string text_section(const std::string& header, const std::string& body) {
  bool noeol = !body.empty() && body.back() != '\n';
  return "--- " + header + (noeol ? " noeol" : "") + "\n" + body + (noeol ? "\n" : "");
}

struct Outcome {
  testing_support::ProgramResult result;
  std::map<std::string, std::optional<std::string>> files;  // name -> content, if present
};

Outcome run_case(const GoldenCase& gc) {
  TempDir dir;
  for (auto& s : gc.sections)
    if (s.kind == "file" || s.kind == "file-hex") {
      std::filesystem::create_directories(std::filesystem::path(dir.file(s.name)).parent_path());
      dir.write(s.name, s.body);
    }
  std::string program = gc.command.at(0) == "SCHEMAC"   ? testing_support::kSchemac
                        : gc.command.at(0) == "CATVIEW" ? testing_support::kCatview
                        : gc.command.at(0) == "DBDTOOL" ? testing_support::kDbdtool
                                                        : gc.command.at(0);
  std::vector<std::string> args(gc.command.begin() + 1, gc.command.end());
  Outcome outcome;
  outcome.result = testing_support::run_program(program, args, {.working_dir = dir.path()});
  for (auto& s : gc.sections)
    if (s.kind == "output" || s.kind == "output-hex" || s.kind == "absent")
      outcome.files[s.name] =
          dir.exists(s.name) ? std::optional<std::string>(dir.read(s.name)) : std::nullopt;
  return outcome;
}

std::string rewrite_case(const GoldenCase& gc, const Outcome& o) {
  std::string out = gc.preamble;
  for (auto& s : gc.sections)
    if (!is_expectation(s.kind))
      out += s.kind == "file-hex" ? "--- file-hex " + s.name + "\n" + encode_hex(s.body)
                                  : text_section("file " + s.name, s.body);
  out += "--- status " + std::to_string(o.result.status) + "\n";
  out += text_section("stdout", o.result.stdout_text);
  if (!o.result.stderr_text.empty()) out += text_section("stderr", o.result.stderr_text);
  for (auto& s : gc.sections) {
    if (s.kind != "output" && s.kind != "output-hex" && s.kind != "absent") continue;
    const auto& content = o.files.at(s.name);
    if (!content)
      out += "--- absent " + s.name + "\n";
    else if (s.kind == "output")
      out += text_section("output " + s.name, *content);
    else
      out += "--- output-hex " + s.name + "\n" + encode_hex(*content);
  }
  return out;
}

std::vector<std::string> find_cases() {
  std::vector<std::string> found;
  std::filesystem::path root = testing_support::kSourceRoot + "/tests/golden";
  for (auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.path().extension() == ".golden") found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesExpectedOutput) {
  const std::string path = GetParam();
  GoldenCase gc = parse_case(read_file(path));
  ASSERT_FALSE(gc.command.empty()) << path << ": no '$ ' command line";
  Outcome o = run_case(gc);
  ASSERT_EQ(o.result.signal, 0) << "the program was killed by signal " << o.result.signal;
  if (std::getenv("GOLDEN_UPDATE")) {
    testing_support::write_file(path, rewrite_case(gc, o));
    return;
  }
  bool saw_status = false;
  std::string expected_errors;
  for (auto& s : gc.sections) {
    if (s.kind == "status") {
      saw_status = true;
      EXPECT_EQ(o.result.status, std::stoi(s.name)) << "exit status";
    } else if (s.kind == "stdout") {
      EXPECT_EQ(o.result.stdout_text, s.body) << "standard output";
    } else if (s.kind == "stderr") {
      expected_errors = s.body;
    } else if (s.kind == "output" || s.kind == "output-hex") {
      const auto& content = o.files.at(s.name);
      ASSERT_TRUE(content.has_value()) << s.name << " was not written";
      if (s.kind == "output")
        EXPECT_EQ(*content, s.body) << s.name;
      else
        EXPECT_EQ(encode_hex(*content), encode_hex(s.body)) << s.name;
    } else if (s.kind == "absent") {
      EXPECT_FALSE(o.files.at(s.name).has_value()) << s.name << " should not exist";
    }
  }
  EXPECT_EQ(o.result.stderr_text, expected_errors) << "standard error";
  EXPECT_TRUE(saw_status) << path << ": no '--- status' section";
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string rel =
      std::filesystem::relative(info.param, testing_support::kSourceRoot + "/tests/golden")
          .replace_extension()
          .string();
  for (char& c : rel)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return rel;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(find_cases()), case_name);

}  // namespace
