// The program shell.
#include "shell/program.h"

#include <unistd.h>

#include <cstdio>

#include "shell/about.h"

namespace shell {

void print_help(const Program& program, io::Console& out) {
  out.write(program.usage);
  out.write(program.help);
}

std::optional<int> answer_help_or_version(const Program& program,
                                          const std::vector<std::string>& args, io::Console& out) {
  if (args.size() == 1 && args[0] == "--help") {
    print_help(program, out);
    return 0;
  }
  return about::answer_help_or_version(args, program.name, "", out);
}

int run_main(const Program& program, int argc, char** argv, Driver driver) {
  if (program.reader_gone == io::ReaderGone::does_not_matter) io::outlive_the_reader();
  io::Console out(stdout), err(stderr);
  Streams streams{out, err, ::isatty(STDOUT_FILENO) == 1};
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = driver(args, streams, io::real_file_system());
  err.flush();
  return io::end_program(out, program.name, status, program.output_failure_status,
                         program.reader_gone);
}

}  // namespace shell
