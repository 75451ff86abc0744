// Connection resolution: after parsing, checks that every connection names a record and,
// when no error has been counted, turns each connection into an owner entry (on the member
// record's owner chain) and a member entry (on the owner record's member chain).
#pragma once

#include "compiler/diagnostics.h"
#include "compiler/schema.h"

namespace schemac {

void resolve_connections(Schema& schema, Diagnostics& diagnostics);

}  // namespace schemac
