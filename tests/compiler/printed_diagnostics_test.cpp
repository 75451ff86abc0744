// What the compiler prints of an analysis: every diagnostic up to the first that stops, and
// nothing after it; and when the analysis ran out of memory before it could even say so, the
// memory line, after which the compilation stops too.
#include <gtest/gtest.h>

#include <string>

#include "compiler/diagnostics.h"
#include "ddl/analysis.h"

namespace {

ddl::Diagnostic diagnostic(ddl::Severity severity, int number, std::string text, bool stops) {
  ddl::Diagnostic d;
  d.severity = severity;
  d.number = number;
  d.text = std::move(text);
  d.line = 3;
  d.stops = stops;
  return d;
}

TEST(PrintedDiagnostics, UpToTheFirstStopOrTheMemoryLine) {
  struct Case {
    const char* what;
    bool stop_second;
    bool out_of_memory;
    std::string printed;
    bool stops;
  };
  const std::string first = "Line (3) Warning (100) : \"prefix\" not defined, assuming \"test\"\n";
  const std::string second = "Line (3) Error (107) : structure already defined \"a\"\n";
  const std::string third = "Line (3) Error (113) : record does not exist \"z\"\n";
  const Case cases[] = {
      {"no stop", false, false, first + second + third, false},
      {"a stop", true, false, first + second, true},
      {"out of memory", false, true, first + second + third + "Fatal Error : insufficient memory\n",
       true},
      {"a stop before memory ran out", true, true, first + second, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ddl::Analysis a;
    a.diagnostics.push_back(diagnostic(ddl::Severity::warning, 100,
                                       "\"prefix\" not defined, assuming \"test\"", false));
    a.diagnostics.push_back(
        diagnostic(ddl::Severity::error, 107, "structure already defined \"a\"", c.stop_second));
    a.diagnostics.push_back(
        diagnostic(ddl::Severity::error, 113, "record does not exist \"z\"", false));
    a.out_of_memory = c.out_of_memory;
    io::Console console;
    schemac::Diagnostics diagnostics(console);
    EXPECT_EQ(diagnostics.print(a), c.stops);
    EXPECT_EQ(console.text(), c.printed);
  }
}

}  // namespace
