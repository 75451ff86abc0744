// fmt: sources in the one layout (format.h), printed, checked or written back. A source with
// errors is left as it is and its diagnostics are printed. "-" is standard input, laid out on
// standard output (or checked), as an editor's format-on-save pipes a buffer through it. -w
// replaces a file all or nothing, as SCHEMAC replaces its outputs: the new text goes to a temporary
// file beside it that takes its place in one rename, keeping its mode. Only a regular file (or a
// link to one) is written back: a FIFO or a device has no text to replace, and opening one to
// write waits for a reader or sends the text elsewhere.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ddltool/ddltool.h"
#include "ddltool/format.h"
#include "io/interrupt.h"
#include "io/output_file.h"
#include "shell/program.h"

namespace ddltool {

namespace {

enum class Mode { print, write, check };

constexpr const char* kStandardInput = "<stdin>";  // its name in diagnostics and --check

// Standard input to its end, at most a source's limit.
std::optional<std::string> read_input(const Invocation& invocation) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t got = invocation.fs.read(invocation.input_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    io::LoadedFile failed;
    if (got < 0) {
      failed.status = io::LoadedFile::Status::read_failed;
      failed.error = errno;
    } else if (text.size() + static_cast<std::size_t>(got) > ddl::MAX_SOURCE_SIZE) {
      failed.status = io::LoadedFile::Status::too_large;
    } else if (got == 0) {
      return text;
    } else {
      text.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    shell::print_load_failure(invocation.err, kStandardInput, failed, "a source",
                              ddl::MAX_SOURCE_SIZE);
    return std::nullopt;
  }
}

// What keeps -w from writing `path` back: nothing for a regular file (links followed) or a
// name that cannot be looked at (reading it then says why), else the kind of file it is.
std::optional<const char*> not_regular(io::FileSystem& fs, const std::string& path) {
  struct stat info {};
  if (fs.stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a regular file";
}

// Refuses -w on what is not a regular file, naming it; returns whether it did.
bool refuse_to_write_back(const Invocation& invocation, const std::string& path) {
  std::optional<const char*> kind = not_regular(invocation.fs, path);
  if (!kind) return false;
  invocation.err.print("%s: is %s; -w writes back regular files only\n",
                       shown_name(path, invocation.err_is_terminal).c_str(), *kind);
  return true;
}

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
  const Mode mode = invocation.line.has("-w")        ? Mode::write
                    : invocation.line.has("--check") ? Mode::check
                                                     : Mode::print;
  const std::vector<std::string>& files = invocation.line.operands;
  const auto inputs = std::count(files.begin(), files.end(), "-");
  if (inputs > 1 || (inputs == 1 && mode == Mode::write)) {
    return usage_error(invocation, inputs > 1 ? "standard input (-) given twice"
                                              : "-w cannot write back standard input (-)");
  }
  io::InterruptCleanup cleanup;  // outlives the temporary files of -w
  int status = kOk;
  auto raise = [&status](int to) { status = std::max(status, to); };
  for (const std::string& file : files) {
    const bool input = file == "-";
    const std::string path = input ? kStandardInput : file;
    // Looked at before it is read: a FIFO read here would lose what its writer sent.
    if (mode == Mode::write && refuse_to_write_back(invocation, path)) {
      raise(kUsage);
      continue;
    }
    std::optional<std::string> source =
        input ? read_input(invocation) : load_source(invocation, file);
    if (!source) {
      raise(kUsage);
      continue;
    }
    ddl::Analysis analysis = ddl::analyze(*source, ddl::Audience::compiler, kCompilerDiagnostics);
    std::optional<std::string> formatted = format_source(analysis, *source);
    if (!formatted) {
      print_diagnostics(shown_name(path, invocation.err_is_terminal), analysis, false,
                        invocation.err);
      raise(kFound);
      continue;
    }
    switch (mode) {
      case Mode::print: invocation.out.write(*formatted); break;
      case Mode::check:
        if (*formatted != *source) {
          invocation.out.print("%s\n", shown_name(path, invocation.out_is_terminal).c_str());
          raise(kFound);
        }
        break;
      case Mode::write:
        if (*formatted == *source) break;
        // And again just before it is opened, should the name have been replaced meanwhile.
        if (refuse_to_write_back(invocation, path)) {
          raise(kUsage);
          break;
        }
        if (int error = replace_file(invocation.fs, path, *formatted)) {
          invocation.err.print("%s: cannot write: %s; the file is left as it was\n",
                               shown_name(path, invocation.err_is_terminal).c_str(),
                               std::strerror(error));
          raise(kUsage);
        }
        break;
    }
  }
  return status;
}

}  // namespace ddltool
