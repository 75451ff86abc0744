// The compiler's driver.
#include "compiler/driver.h"

#include "compiler/dbd_writer.h"
#include "compiler/diagnostics.h"
#include "compiler/header_writer.h"
#include "compiler/help.h"
#include "io/interrupt.h"
#include "io/output_file.h"
#include "shell/program.h"

namespace schemac {

SourceNames derive_names(std::string_view argument) {
  // A '.' second, third or fourth from the end marks an extension.
  bool has_extension = false;
  for (std::size_t back = 2; back <= 4 && back <= argument.size(); ++back)
    has_extension |= argument[argument.size() - back] == '.';
  if (!has_extension) return {std::string(argument), std::string(argument) + ".ddl"};
  return {std::string(argument.substr(0, argument.rfind('.'))), std::string(argument)};
}

io::Bytes load_source(io::FileSystem& fs, io::Console& console, Diagnostics& diagnostics,
                      const std::string& path, io::FileIdentity* identity) {
  // A pipe that no one writes yet keeps the open waiting: the banner is on the screen first.
  console.flush();
  io::LoadedFile loaded = io::load_whole_file(fs, path, 1, MAX_SOURCE_SIZE);
  switch (loaded.status) {
    case io::LoadedFile::Status::ok: break;
    case io::LoadedFile::Status::open_failed:
      diagnostics.fatal(fatal::opening_source, loaded.error, path);
    case io::LoadedFile::Status::no_memory: diagnostics.fatal(fatal::source_memory);
    case io::LoadedFile::Status::read_failed:
      diagnostics.fatal(fatal::reading_source, loaded.error, path);
    case io::LoadedFile::Status::too_large:
      diagnostics.fatal(fatal::source_too_large, path, MAX_SOURCE_SIZE);
  }
  if (identity) *identity = loaded.identity;
  loaded.bytes.data()[loaded.bytes.size() - 1] = ddl::END_MARKER;
  return std::move(loaded.bytes);
}

namespace {

// "SCHEMAC s.h" names the source as an output: the run stops before it writes anything.
void refuse_source_as_output(io::FileSystem& fs, const io::FileIdentity& source,
                             const std::string& output, Diagnostics& diagnostics) {
  struct stat info {};
  if (fs.stat(output.c_str(), &info) == 0 && source.same_as(info))
    diagnostics.fatal(fatal::output_is_source, output);
}

// Both outputs are complete before either replaces an older file; a failure anywhere leaves
// the older pair as it was (the OutputFile destructors drop what was made, and a .dbd that
// already replaced its older file is undone when the .h cannot follow it). An interrupt
// removes the temporaries, and waits while the pair is committed; a second run writing the
// same pair waits for the directory's lock, so the two commits never interleave.
void write_outputs(const ddl::Analysis& analysis, io::FileSystem& fs, io::Console& console,
                   Diagnostics& diagnostics, const std::string& base_name,
                   const io::FileIdentity& source) {
  const std::string dbd_path = base_name + ".dbd", header_path = base_name + ".h";
  for (const std::string* output : {&dbd_path, &header_path})
    refuse_source_as_output(fs, source, *output, diagnostics);
  // A link from one output to the other would leave the header where the definition was.
  if (io::same_output_file(fs, dbd_path, header_path))
    diagnostics.fatal(fatal::outputs_alias, dbd_path, header_path);
  io::InterruptCleanup cleanup;  // outlives the files, whose temporaries it knows
  io::OutputFile dbd_file(fs, dbd_path);
  io::OutputFile header_file(fs, header_path, &dbd_file);
  write_dbd_file(analysis, dbd_file, diagnostics);
  write_header_file(analysis, header_file, diagnostics);
  // The whole report is out before the commit; when it cannot be written nothing is
  // committed, so that status 1 still means that nothing was written.
  if (!io::report_delivered(console)) throw FatalStop{1};
  io::CommitFailure failure = io::commit_pair(fs, dbd_file, header_file);
  if (failure.error && !failure.second) stop_writing_dbd(dbd_file, failure.error, diagnostics);
  if (failure.error) stop_writing_header(failure.error, diagnostics);
}

int compile(const std::string& argument, io::Console& console, io::FileSystem& fs) {
  SourceNames names = derive_names(argument);
  Diagnostics diagnostics(console);
  io::FileIdentity identity;
  io::Bytes source = load_source(fs, console, diagnostics, names.source_path, &identity);
  // Nothing after the first diagnostic that stops is printed, so none is kept.
  const ddl::Analysis analysis = ddl::analyze_in_place(
      {source.data(), source.size()}, ddl::Audience::compiler, {.after_stop = false});
  if (diagnostics.print(analysis)) return 1;
  if (analysis.error_count == 0)
    write_outputs(analysis, fs, console, diagnostics, names.base_name, identity);
  return analysis.error_count;
}

}  // namespace

int run_schemac(const std::vector<std::string>& args, io::Console& console, io::FileSystem& fs) {
  if (auto status = shell::answer_help_or_version(PROGRAM, args, console)) return *status;
  console.print("Data Definition Language Parser, Version %.*s\n%.*s\n\n",
                static_cast<int>(dbd::DB_VERSION.size()), dbd::DB_VERSION.data(),
                static_cast<int>(BANNER_NOTICE.size()), BANNER_NOTICE.data());
  if (args.size() != 1) {
    console.write(PROGRAM.usage);
    return 1;
  }
  return shell::guarded(console, fatal::out_of_memory.text(),
                        [&] { return compile(args[0], console, fs); });
}

}  // namespace schemac
