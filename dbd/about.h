// The --help and --version answers live in the program shell (shell/about.h); this name is
// kept only until every driver includes that header instead.
#pragma once

#include "shell/about.h"
