// The program shell.
#include "shell/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "shell/about.h"

namespace shell {

// Writes the usage line and then the help text exactly as given, with nothing between them, so any
// line break has to be part of the texts themselves.
void print_help(const Program& program, io::Console& out) {
  out.write(program.usage);
  out.write(program.help);
}

std::optional<int> answer_help_or_version(const Program& program,
                                          const std::vector<std::string>& args, io::Console& out) {
  // Only a command line made of this one argument is answered here; "--help" next to any other
  // argument goes on to the version check, which answers only a lone "--version".
  if (args.size() == 1 && args[0] == "--help") {
    print_help(program, out);
    return 0;
  }
  return about::answer_version(args, program.name, out);
}

bool is_help_word(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

std::optional<int> answer_command_line_head(const Program& program,
                                            const std::vector<std::string>& args, io::Console& out,
                                            io::Console& err, int usage_status) {
  // The order matters: the exact help or version line is answered first, so a lone "--version"
  // never reaches the command lookup, and a lone "-h" reaches the help-word check below.
  if (auto status = answer_help_or_version(program, args, out)) return status;
  // An empty command line is a usage error: the help goes to `err`, and the caller's
  // `usage_status` is returned rather than 0.
  if (args.empty()) {
    print_help(program, err);
    return usage_status;
  }
  if (is_help_word(args[0])) {
    print_help(program, out);
    return 0;
  }
  return std::nullopt;
}

void print_load_failure(io::Console& err, const std::string& path, const io::LoadedFile& loaded,
                        std::string_view what, std::size_t limit) {
  const char* file = path.c_str();
  // The "%.*s" conversions need an int precision, so the length of `what` is converted once here;
  // with it, `what` need not end in a NUL byte.
  const int what_length = static_cast<int>(what.size());
  switch (loaded.status) {
    case io::LoadedFile::Status::ok: break;
    case io::LoadedFile::Status::open_failed:
      err.print("%s: cannot open: %s\n", file, std::strerror(loaded.error));
      break;
    case io::LoadedFile::Status::no_memory:
      err.print("%s: not enough memory to load it\n", file);
      break;
    case io::LoadedFile::Status::read_failed:
      err.print("%s: cannot read: %s\n", file,
                loaded.error ? std::strerror(loaded.error) : "fewer bytes than its length");
      break;
    case io::LoadedFile::Status::too_large:
      // A regular file says how long it is; a pipe is refused at the first byte too many.
      if (loaded.reported_size > 0)
        err.print("%s: %zu bytes, more than %.*s can hold (%zu)\n", file, loaded.reported_size,
                  what_length, what.data(), limit);
      else
        err.print("%s: more bytes than %.*s can hold (%zu)\n", file, what_length, what.data(),
                  limit);
      break;
  }
}

int run_main(const Program& program, int argc, char** argv, Driver driver) {
  // This runs before the consoles are made and before the driver runs, and only for programs whose
  // reader_gone is does_not_matter.
  if (program.reader_gone == io::ReaderGone::does_not_matter) io::outlive_the_reader();
  io::Console out(stdout), err(stderr);
  // isatty returns 1 only for a terminal, so any other result, failure included, counts as not a
  // terminal.
  Streams streams{out, err, ::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
  // argv[0], the program's own name, is dropped, so the driver receives only the arguments after
  // it.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = driver(args, streams, io::real_file_system());
  // Only standard error is flushed here; standard output, the driver's status and the program's
  // failure status and reader policy all go to io::end_program, whose result becomes the program's
  // status.
  err.flush();
  return io::end_program(out, program.name, status, program.output_failure_status,
                         program.reader_gone);
}

}  // namespace shell
