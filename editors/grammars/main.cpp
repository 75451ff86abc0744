// editor_grammars SOURCE_DIR [--check]: writes the editors' highlighting files under
// SOURCE_DIR from the language's tables, or with --check only says which of them differ
// (status 1). A file whose written region cannot be found is an error (status 2).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "editors/grammars/grammars.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[2]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: editor_grammars SOURCE_DIR [--check]\n");
    return 2;
  }
  int stale = 0;
  for (const auto& file : editor_grammars::written_files()) {
    const std::string path = std::string(argv[1]) + "/" + std::string(file.path);
    const std::string current = read_file(path);
    const auto text = file.text(current);
    if (!text) {
      std::fprintf(stderr, "editor_grammars: %s: the written region's marks are missing\n",
                   path.c_str());
      return 2;
    }
    if (*text == current) continue;
    ++stale;
    if (check) {
      std::fprintf(stderr, "editor_grammars: %s is not as the language's tables write it\n",
                   path.c_str());
      continue;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << *text;
    if (!out.flush()) {
      std::fprintf(stderr, "editor_grammars: cannot write %s\n", path.c_str());
      return 2;
    }
    std::printf("editor_grammars: wrote %s\n", path.c_str());
  }
  return check && stale > 0 ? 1 : 0;
}
