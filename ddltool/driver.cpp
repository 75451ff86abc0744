// The DDLTOOL command line: a command word, then its options and files. The command table
// holds each command's help and handler; the usage text lists the table.
#include <cstring>

#include "dbd/about.h"
#include "ddltool/ddltool.h"
#include "ddltool/doc.h"
#include "ddltool/server.h"

namespace ddltool {

namespace {

const Command kCommands[] = {
    {"lsp", "DDLTOOL lsp",
     "Runs the language server on standard input and output (JSON-RPC messages framed by\n"
     "Content-Length headers), for editors: diagnostics as you type and the features the\n"
     "manual lists. It ends on the client's exit notification or at the end of its input.\n"
     "Exit status: 0 after shutdown and exit, 1 when it ends without a shutdown.\n",
     run_lsp},
    {"doc", "DDLTOOL doc FILE.ddl -o DIR",
     "Writes the documentation site of a source into the folder DIR: index.html with the\n"
     "search and the list of records, a page per record with its layout, owners, members and\n"
     "diagram, and the connections. DIR may be new, empty or an earlier site; it is replaced\n"
     "as a whole. A source with errors gets its diagnostics and no site.\n"
     "Exit status: 0 written, 1 errors in the source, 2 a wrong command line, a source that\n"
     "cannot be read or a folder that cannot be written.\n",
     run_doc},
};

std::string usage_text() {
  std::string text = "usage: DDLTOOL COMMAND [OPTION...] [FILE...]\ncommands:\n";
  for (const Command& command : kCommands) {
    text += "  ";
    text += command.synopsis;
    text += "\n";
  }
  text += "DDLTOOL COMMAND --help explains a command.\n";
  return text;
}

bool is_help(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

}  // namespace

int run_lsp(const Invocation& invocation) {
  if (!invocation.args.empty()) {
    invocation.out.write("DDLTOOL lsp: takes no arguments\nusage: DDLTOOL lsp\n");
    return kUsage;
  }
  return lsp::serve(invocation.fs, invocation.input_fd, invocation.out);
}

int run_ddltool(const std::vector<std::string>& args, io::Console& out, io::FileSystem& fs,
                int input_fd) {
  const std::string usage = usage_text();
  if (auto status = about::answer_help_or_version(args, "DDLTOOL", usage, out)) return *status;
  if (args.empty()) {
    out.write(usage);
    return kUsage;
  }
  if (is_help(args[0])) {
    out.write(usage);
    return kOk;
  }
  for (const Command& command : kCommands) {
    if (args[0] != command.name) continue;
    if (args.size() == 2 && is_help(args[1])) {
      out.print("usage: %s\n%s", command.synopsis, command.help);
      return kOk;
    }
    return command.run({{args.begin() + 1, args.end()}, out, fs, input_fd});
  }
  out.print("DDLTOOL: unknown command \"%s\"\n", args[0].c_str());
  out.write(usage);
  return kUsage;
}

}  // namespace ddltool
