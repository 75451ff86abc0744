// SCHEMAC: compiles a data definition source into a .dbd definition file and a C header.
#include "compiler/driver.h"
#include "compiler/help.h"
#include "shell/program.h"

namespace {

// The usage line is the first line of the help.
constexpr std::string_view kUsage = schemac::HELP_TEXT.substr(0, schemac::HELP_TEXT.find('\n') + 1);

// The report is not the job: a reader that quits early leaves the outputs to be written.
constexpr shell::Program kSchemac = {"SCHEMAC", kUsage, schemac::HELP_TEXT.substr(kUsage.size()), 1,
                                     io::ReaderGone::does_not_matter};

}  // namespace

int main(int argc, char** argv) {
  return shell::run_main(
      kSchemac, argc, argv,
      [](const std::vector<std::string>& args, shell::Streams& streams, io::FileSystem& fs) {
        return schemac::run_schemac(args, streams.out, fs);
      });
}
