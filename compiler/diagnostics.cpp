// Printing and counting of the compiler's diagnostics.
#include "compiler/diagnostics.h"

#include <cstdarg>

namespace schemac {

template <std::size_t N>
static std::string_view catalogue_text(const CatalogueEntry (&table)[N], int code) {
  std::size_t index = static_cast<std::size_t>(code - 100);
  // Every caller passes a code of its catalogue; a stray one still prints a line.
  return code >= 100 && index < N ? table[index].text : "unknown diagnostic";
}

void Diagnostics::print_line(int line, std::string_view kind, int code, std::string_view text,
                             std::optional<std::string_view> extra) {
  console_.print("Line (%d) %.*s (%d) : %.*s", line, static_cast<int>(kind.size()), kind.data(),
                 code, static_cast<int>(text.size()), text.data());
  if (extra) {
    console_.write(" \"");
    console_.write(*extra);
    console_.write("\"");
  }
  console_.write("\n");
}

void Diagnostics::report_error(int code, std::optional<std::string_view> extra) {
  report_error_at(line_, code, extra);
}

void Diagnostics::fatal_error(int code, std::optional<std::string_view> extra) {
  fatal_error_at(line_, code, extra);
}

void Diagnostics::report_error_at(int line, int code, std::optional<std::string_view> extra) {
  print_line(line, "Error", code, catalogue_text(ERROR_CATALOGUE, code), extra);
  ++error_count_;
  if (error_count_ > MAX_ERRORS) fatal(Fatal::too_many_errors);
}

void Diagnostics::fatal_error_at(int line, int code, std::optional<std::string_view> extra) {
  report_error_at(line, code, extra);
  throw FatalStop{1};
}

void Diagnostics::report_warning(int code, std::optional<std::string_view> extra) {
  print_line(line_, "Warning", code, catalogue_text(WARNING_CATALOGUE, code), extra);
}

void Diagnostics::fatal(Fatal which, ...) {
  va_list args;
  va_start(args, which);
  console_.vprint(fatal_text(which), args);
  va_end(args);
  throw FatalStop{1};
}

}  // namespace schemac
