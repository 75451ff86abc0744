// The entries of a definition file decoded section by section, for the decoded definition,
// which walks them all. Made only for an image that check_readable accepts, whose sections
// all lie inside it. (The checker reads the entries where they lie instead.)
#pragma once

#include <string_view>
#include <vector>

#include "dbd/dbd_format.h"

namespace dbd {

struct Entries {
  explicit Entries(std::string_view image)
      : bytes(reinterpret_cast<const std::uint8_t*>(image.data())),
        header(decode_header(bytes)),
        layout(Layout::of(header)) {
    records.reserve(layout.record_count);
    for (std::size_t n = 0; n < layout.record_count; ++n)
      records.push_back(decode_record(bytes + layout.record_entry(n)));
    owners.reserve(layout.owner_count);
    for (std::size_t n = 0; n < layout.owner_count; ++n)
      owners.push_back(decode_owner(bytes + layout.owner_entry(n)));
    members.reserve(layout.member_count);
    for (std::size_t n = 0; n < layout.member_count; ++n)
      members.push_back(decode_member(bytes + layout.member_entry(n)));
    fields.reserve(layout.field_count);
    for (std::size_t n = 0; n < layout.field_count; ++n)
      fields.push_back(decode_field(bytes + layout.field_entry(n)));
  }

  const std::uint8_t* bytes;
  DbdHeader header;
  Layout layout;
  std::vector<DbdRecord> records;
  std::vector<DbdOwner> owners;
  std::vector<DbdMember> members;
  std::vector<DbdField> fields;
};

}  // namespace dbd
