// The one way a program stops at once: whoever throws FatalStop has printed its message, and
// the program's driver catches it and ends with `status`.
#pragma once

namespace io {

struct FatalStop {
  int status = 1;
};

}  // namespace io
