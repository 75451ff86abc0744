// fmt: sources in the one layout (format.h), printed, checked or written back. A source with
// errors is left as it is and its diagnostics are printed. -w replaces a file all or nothing,
// as SCHEMAC replaces its outputs: the new text goes to a temporary file beside it that takes
// its place in one rename, keeping its mode.
#include <cstring>

#include "ddltool/ddltool.h"
#include "ddltool/format.h"
#include "io/interrupt.h"
#include "io/output_file.h"

namespace ddltool {

namespace {

constexpr const char* kFmtUsage = "usage: DDLTOOL fmt [-w | --check] FILE...\n";

enum class Mode { print, write, check };

// 0, or the C library's error number of the step that failed.
int replace_file(io::FileSystem& fs, const std::string& path, std::string_view text) {
  io::OutputFile file(fs, path);
  if (int error = file.open()) return error;
  if (int error = file.write(text)) return error;
  if (int error = file.finish()) return error;
  io::HeldInterrupts held;
  if (int error = file.commit(false)) return error;
  file.settle();
  return 0;
}

}  // namespace

int run_fmt(const Invocation& invocation) {
  Mode mode = Mode::print;
  bool options_end = false;
  std::vector<std::string> files;
  for (const std::string& arg : invocation.args) {
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && (arg == "-w" || arg == "--check")) {
      Mode wanted = arg == "-w" ? Mode::write : Mode::check;
      if (mode != Mode::print && mode != wanted) {
        invocation.err.print("DDLTOOL fmt: -w and --check exclude each other\n%s", kFmtUsage);
        return kUsage;
      }
      mode = wanted;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      invocation.err.print("DDLTOOL fmt: unknown option \"%s\"\n%s", arg.c_str(), kFmtUsage);
      return kUsage;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    invocation.err.print("DDLTOOL fmt: no file given\n%s", kFmtUsage);
    return kUsage;
  }
  io::InterruptCleanup cleanup;  // outlives the temporary files of -w
  int status = kOk;
  auto raise = [&status](int to) { status = std::max(status, to); };
  for (const std::string& path : files) {
    std::optional<std::string> source = load_source(invocation, path);
    if (!source) {
      raise(kUsage);
      continue;
    }
    ddl::Analysis analysis = ddl::analyze(*source);
    std::optional<std::string> formatted = format_source(analysis, *source);
    if (!formatted) {
      print_diagnostics(path, analysis, false, invocation.err);
      raise(kFound);
      continue;
    }
    switch (mode) {
      case Mode::print: invocation.out.write(*formatted); break;
      case Mode::check:
        if (*formatted != *source) {
          invocation.out.print("%s\n", path.c_str());
          raise(kFound);
        }
        break;
      case Mode::write:
        if (*formatted == *source) break;
        if (int error = replace_file(invocation.fs, path, *formatted)) {
          invocation.err.print("%s: cannot write: %s; the file is left as it was\n", path.c_str(),
                               std::strerror(error));
          raise(kUsage);
        }
        break;
    }
  }
  return status;
}

}  // namespace ddltool
