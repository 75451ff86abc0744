// libdbd: the C interface over the format library. Opening checks the whole image with the
// format library's checker (the one home of the rules), in its lean form that allocates
// nothing and works in the handle's own storage, and then lays out, in that storage, the few
// tables that make every accessor a constant-time read: each field's offset within its
// record, each record's keys by key number and its owner chain in chain order. Everything
// else is read from the image itself, whose every count, index and chain the check has proved
// sound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "dbd.h"
#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "dbd/field_types.h"
#include "dbd/record_layout.h"

struct dbd_definition {
  const std::uint8_t* image;
  std::size_t length;
  dbd::Layout layout;
  // Per field entry: its offset within its record, and the position (within the record)
  // of the record's key field whose number is the entry's position within the record.
  const std::uint16_t* field_offset;
  const std::uint16_t* key_position;
  // Per record: where its owner chain starts in owner_chain, and its number of keys.
  const std::uint16_t* owner_start;
  const std::uint16_t* key_count;
  // Owner entries, record by record, each record's in the order of its chain.
  const std::uint16_t* owner_chain;
  // The block the handle lives in when an allocator gave it; null in the caller's storage.
  dbd_allocator allocator;
  void* block;
  std::size_t block_size;
};

namespace {

using dbd::Layout;

static_assert(DBD_VERSION_NUMBER == 10000, "the header's version is the library's");
static_assert(std::string_view(DBD_FORMAT_VERSION) == dbd::DB_VERSION,
              "the format version the header states is the one the checker holds files to");

void* malloc_alloc(void*, std::size_t size) {
  return std::malloc(size);
}
void malloc_release(void*, void* block, std::size_t) {
  std::free(block);
}
constexpr dbd_allocator kMalloc = {malloc_alloc, malloc_release, nullptr};

// The counts of the header, or none for bytes too short to hold one.
Layout layout_of(const void* bytes, std::size_t length) {
  if (bytes == nullptr || length < dbd::HEADER_SIZE) return Layout{};
  return Layout::of(dbd::decode_header(static_cast<const std::uint8_t*>(bytes)));
}

// The handle's storage: the handle at the first aligned address, the 16-bit tables right
// after it (aligned too, as the handle's size is a multiple of its alignment), then the copy
// of the image when there is one. The checker's scratch room comes right after the handle
// too: it is done with before the tables are filled and the image is copied, so the two
// share their bytes. The size allows for the worst start.
struct StoragePlan {
  std::size_t tables_size, size;
  static StoragePlan of(const Layout& layout, std::size_t length, unsigned flags) {
    StoragePlan plan{};
    const std::size_t halves =
        2 * layout.field_count + 2 * layout.record_count + layout.owner_count;
    plan.tables_size = sizeof(std::uint16_t) * halves;
    const std::size_t after_handle = std::max(plan.tables_size + ((flags & DBD_COPY) ? length : 0),
                                              dbd::check_scratch_size(layout));
    plan.size = alignof(dbd_definition) - 1 + sizeof(dbd_definition) + after_handle;
    return plan;
  }
};
static_assert(sizeof(dbd_definition) % alignof(std::uint16_t) == 0);
static_assert(sizeof(dbd_definition) % dbd::CHECK_SCRATCH_ALIGNMENT == 0);

std::size_t entry_size_at(std::size_t table) {
  constexpr std::size_t sizes[] = {dbd::RECORD_SIZE, dbd::OWNER_SIZE, dbd::MEMBER_SIZE,
                                   dbd::FIELD_SIZE};
  return sizes[table];
}

// The table and entry that hold a byte offset, from the header's counts.
void locate(const Layout& layout, std::size_t offset, dbd_diagnostic& d) {
  constexpr const char* names[] = {"record", "owner", "member", "field"};
  const std::size_t starts[] = {layout.records_at(), layout.owners_at(), layout.members_at(),
                                layout.fields_at(), layout.file_size()};
  d.table = "header";
  d.entry = 0;
  if (offset < dbd::HEADER_SIZE) return;
  d.table = "end";
  for (std::size_t t = 0; t < 4; ++t)
    if (offset >= starts[t] && offset < starts[t + 1]) {
      d.table = names[t];
      d.entry = (offset - starts[t]) / entry_size_at(t);
    }
}

void clear(dbd_diagnostic* d, dbd_status status) {
  if (!d) return;
  *d = dbd_diagnostic{};
  d->status = status;
  d->rule = "";
  d->table = "";
  std::snprintf(d->text, sizeof d->text, "%s", dbd_status_text(status));
}

[[nodiscard]] dbd_status fail(dbd_diagnostic* d, dbd_status status) {
  clear(d, status);
  return status;
}

void describe(std::size_t offset, dbd::Rule rule, std::string_view detail, const Layout& layout,
              dbd_diagnostic* d) {
  clear(d, DBD_INVALID);
  if (!d) return;
  d->rule = dbd::rule_name(rule).data();  // the names are literals, so they end in a NUL
  d->offset = offset;
  locate(layout, offset, *d);
  std::snprintf(d->text, sizeof d->text, "offset %zu: %s: %.*s", offset, d->rule,
                static_cast<int>(detail.size()), detail.data());
}

// The 16-bit number at `at` within entry n of the section that starts at `section`, whose
// entries are `size` bytes long.
std::uint16_t number_of(const std::uint8_t* image, std::size_t section, std::size_t size,
                        std::size_t n, std::size_t at) {
  return dbd::load_u16(image + section + size * n + at);
}

// Fills the tables from an image the checker has found sound.
void fill_tables(const std::uint8_t* image, const Layout& layout, std::uint16_t* tables,
                 dbd_definition& h) {
  std::uint16_t* field_offset = tables;
  std::uint16_t* key_position = field_offset + layout.field_count;
  std::uint16_t* owner_start = key_position + layout.field_count;
  std::uint16_t* key_count = owner_start + layout.record_count;
  std::uint16_t* owner_chain = key_count + layout.record_count;
  std::size_t chained = 0;
  for (std::size_t n = 0; n < layout.record_count; ++n) {
    const std::uint8_t* r = image + layout.record_entry(n);
    const std::size_t first_field = dbd::load_u16(r + dbd::record_at::first_field);
    const std::size_t field_total = dbd::load_u16(r + dbd::record_at::field_total);
    std::uint16_t offset = 0, keys = 0;
    for (std::size_t i = 0; i < field_total; ++i) {
      const std::uint8_t* f = image + layout.field_entry(first_field + i);
      // The check proved the record no longer than 16 bits hold, so no offset wraps.
      field_offset[first_field + i] = offset;
      offset = static_cast<std::uint16_t>(offset + dbd::load_u16(f + dbd::field_at::length));
      if (f[dbd::field_at::key_flags] & dbd::FIELD_KEY) {
        key_position[first_field + dbd::load_u16(f + dbd::field_at::key_number)] =
            static_cast<std::uint16_t>(i);
        ++keys;
      }
    }
    key_count[n] = keys;
    owner_start[n] = static_cast<std::uint16_t>(chained);
    const std::size_t owner_total = dbd::load_u16(r + dbd::record_at::owner_total);
    std::size_t at = dbd::load_u16(r + dbd::record_at::first_owner);
    for (std::size_t step = 0; step < owner_total; ++step) {
      owner_chain[chained++] = static_cast<std::uint16_t>(at);
      at = number_of(image, layout.owners_at(), dbd::OWNER_SIZE, at, dbd::owner_at::next_owner);
    }
  }
  h.field_offset = field_offset;
  h.key_position = key_position;
  h.owner_start = owner_start;
  h.key_count = key_count;
  h.owner_chain = owner_chain;
}

// Checks the image and, when it is sound, makes the handle in `storage`, which holds at least
// the plan's size. Nothing is allocated: the check works in the storage too.
dbd_status open_in(const void* bytes, std::size_t length, unsigned flags, void* storage,
                   dbd_definition** definition, dbd_diagnostic* diagnostic) {
  const std::string_view image(static_cast<const char*>(bytes), length);
  const Layout layout = layout_of(bytes, length);
  const StoragePlan plan = StoragePlan::of(layout, length, flags);
  auto address = reinterpret_cast<std::uintptr_t>(storage);
  address =
      (address + alignof(dbd_definition) - 1) / alignof(dbd_definition) * alignof(dbd_definition);
  auto* after_handle = reinterpret_cast<std::uint8_t*>(address) + sizeof(dbd_definition);
  dbd::FirstFinding finding;
  if (!dbd::check_lean(image, after_handle, finding)) {
    describe(finding.offset, finding.rule, finding.detail_text(), layout, diagnostic);
    return DBD_INVALID;
  }
  auto* h = new (reinterpret_cast<void*>(address)) dbd_definition{};
  auto* tables = reinterpret_cast<std::uint16_t*>(after_handle);
  fill_tables(static_cast<const std::uint8_t*>(bytes), layout, tables, *h);
  h->image = static_cast<const std::uint8_t*>(bytes);
  if (flags & DBD_COPY) {
    auto* copy = reinterpret_cast<std::uint8_t*>(tables) + plan.tables_size;
    std::memcpy(copy, bytes, length);
    h->image = copy;
  }
  h->length = length;
  h->layout = layout;
  *definition = h;
  clear(diagnostic, DBD_OK);
  return DBD_OK;
}

[[nodiscard]] bool arguments_sound(const void* bytes, std::size_t length, unsigned flags,
                                   dbd_definition** definition) {
  return definition != nullptr && (bytes != nullptr || length == 0) &&
         (flags & ~unsigned{DBD_COPY}) == 0;
}

// The empty definition that accessors read when given no handle.
const dbd_definition kEmpty = {};

const dbd_definition& or_empty(const dbd_definition* d) {
  return d ? *d : kEmpty;
}

constexpr dbd_string kNoText = {"", 0};

// A name field of the image. The check proved it name bytes followed by zeros, so its length
// is the count of its nonzero bytes.
dbd_string text_at(const std::uint8_t* at) {
  return {reinterpret_cast<const char*>(at), dbd::NAME_SIZE - dbd::zero_bytes_of_name(at)};
}

// The numbers of record entry n, read where they lie (a name is read only when asked for).
struct RecordNumbers {
  const std::uint8_t* at;
  std::uint16_t get(std::size_t field) const { return dbd::load_u16(at + field); }
};
RecordNumbers record_entry(const dbd_definition& d, std::uint16_t n) {
  return {d.image + d.layout.record_entry(n)};
}

dbd_connection connection(const dbd_definition& d, std::size_t k) {
  if (k >= d.layout.member_count) return dbd_connection{};
  const std::uint8_t* o = d.image + d.layout.owner_entry(k);
  const std::uint8_t* m = d.image + d.layout.member_entry(k);
  dbd_connection c{};
  c.number = static_cast<std::uint16_t>(k);
  c.owner = dbd::load_u16(o + dbd::owner_at::owner_record);
  c.member = dbd::load_u16(m + dbd::member_at::member_record);
  c.keyed = (m[dbd::member_at::flags] & dbd::MEMBER_KEYED) ? 1 : 0;
  c.key_field = dbd::load_u16(m + dbd::member_at::key_field);
  return c;
}

}  // namespace

extern "C" {

unsigned long dbd_version_number(void) {
  return DBD_VERSION_NUMBER;
}

const char* dbd_format_version(void) {
  return DBD_FORMAT_VERSION;
}

const char* dbd_status_text(dbd_status status) {
  switch (status) {
    case DBD_OK: return "ok";
    case DBD_INVALID: return "not a sound definition file";
    case DBD_BAD_ARGUMENT: return "a null pointer or an unknown flag";
    case DBD_NO_MEMORY: return "out of memory";
    case DBD_STORAGE_TOO_SMALL: return "the storage is smaller than dbd_storage_size asks";
    case DBD_IO_ERROR: return "the file cannot be read";
    case DBD_TOO_LARGE: return "larger than any definition file can be";
  }
  return "unknown status";
}

size_t dbd_storage_size(const void* bytes, size_t length, unsigned flags) {
  return StoragePlan::of(layout_of(bytes, length), length, flags).size;
}

dbd_status dbd_open_memory_in(const void* bytes, size_t length, unsigned flags, void* storage,
                              size_t storage_size, dbd_definition** definition,
                              dbd_diagnostic* diagnostic) {
  if (!arguments_sound(bytes, length, flags, definition) || storage == nullptr)
    return fail(diagnostic, DBD_BAD_ARGUMENT);
  *definition = nullptr;
  if (storage_size < dbd_storage_size(bytes, length, flags))
    return fail(diagnostic, DBD_STORAGE_TOO_SMALL);
  return open_in(bytes, length, flags, storage, definition, diagnostic);
}

dbd_status dbd_open_memory_with(const void* bytes, size_t length, unsigned flags,
                                const dbd_allocator* allocator, dbd_definition** definition,
                                dbd_diagnostic* diagnostic) {
  if (!arguments_sound(bytes, length, flags, definition)) return fail(diagnostic, DBD_BAD_ARGUMENT);
  *definition = nullptr;
  const dbd_allocator& a = allocator ? *allocator : kMalloc;
  if (length > dbd::MAX_FILE_SIZE) return fail(diagnostic, DBD_TOO_LARGE);
  const std::size_t size = dbd_storage_size(bytes, length, flags);
  void* block = a.alloc(a.context, size);
  if (!block) return fail(diagnostic, DBD_NO_MEMORY);
  dbd_status status = dbd_open_memory_in(bytes, length, flags, block, size, definition, diagnostic);
  if (status != DBD_OK) {
    a.release(a.context, block, size);
    return status;
  }
  (*definition)->allocator = a;
  (*definition)->block = block;
  (*definition)->block_size = size;
  return DBD_OK;
}

dbd_status dbd_open_memory(const void* bytes, size_t length, unsigned flags,
                           dbd_definition** definition, dbd_diagnostic* diagnostic) {
  return dbd_open_memory_with(bytes, length, flags, nullptr, definition, diagnostic);
}

dbd_status dbd_open_file(const char* path, unsigned flags, const dbd_allocator* allocator,
                         dbd_definition** definition, dbd_diagnostic* diagnostic) {
  if (!path || !definition || (flags & ~unsigned{DBD_COPY}) != 0)
    return fail(diagnostic, DBD_BAD_ARGUMENT);
  *definition = nullptr;
  const dbd_allocator& a = allocator ? *allocator : kMalloc;
  auto io_failure = [&](int error) {
    clear(diagnostic, DBD_IO_ERROR);
    if (diagnostic) {
      diagnostic->error_number = error;
      std::snprintf(diagnostic->text, sizeof diagnostic->text, "%s", std::strerror(error));
    }
    return DBD_IO_ERROR;
  };
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_failure(errno);
  // One byte more than the largest file tells a file that is too large.
  const std::size_t room = dbd::MAX_FILE_SIZE + 1;
  // A regular file is read into room for its size and one byte more (which tells that it
  // grew meanwhile); a pipe or a device into room that doubles as it fills.
  struct stat st {};
  std::size_t capacity = 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    capacity = std::min(room, std::size_t(st.st_size) + 1);
  auto* buffer = static_cast<std::uint8_t*>(a.alloc(a.context, capacity));
  if (!buffer) {
    ::close(fd);
    return fail(diagnostic, DBD_NO_MEMORY);
  }
  std::size_t length = 0;
  int error = 0;
  for (;;) {
    ssize_t got = ::read(fd, buffer + length, capacity - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    length += std::size_t(got);
    if (length < capacity) continue;
    if (capacity == room) break;
    std::size_t bigger = std::min(room, capacity * 2);
    auto* grown = static_cast<std::uint8_t*>(a.alloc(a.context, bigger));
    if (!grown) {
      error = ENOMEM;
      break;
    }
    std::memcpy(grown, buffer, length);
    a.release(a.context, buffer, capacity);
    buffer = grown;
    capacity = bigger;
  }
  ::close(fd);
  dbd_status status;
  if (error == ENOMEM)
    status = fail(diagnostic, DBD_NO_MEMORY);
  else if (error)
    status = io_failure(error);
  else if (length > dbd::MAX_FILE_SIZE)
    status = fail(diagnostic, DBD_TOO_LARGE);
  else
    status = dbd_open_memory_with(buffer, length, flags | DBD_COPY, &a, definition, diagnostic);
  a.release(a.context, buffer, capacity);
  return status;
}

void dbd_close(dbd_definition* definition) {
  if (definition && definition->block)
    definition->allocator.release(definition->allocator.context, definition->block,
                                  definition->block_size);
}

dbd_status dbd_check_memory(const void* bytes, size_t length, dbd_diagnostic* findings,
                            size_t capacity, size_t* found) {
  if (!found || (bytes == nullptr && length != 0) || (findings == nullptr && capacity != 0)) {
    if (found) *found = 0;
    return DBD_BAD_ARGUMENT;
  }
  *found = 0;
  try {
    std::string_view image(static_cast<const char*>(bytes), length);
    // At least one finding is looked for, so that the status tells a sound file.
    std::vector<dbd::Violation> list = dbd::check_definition(image, std::max<size_t>(capacity, 1));
    const Layout layout = layout_of(bytes, length);
    for (std::size_t i = 0; i < list.size() && i < capacity; ++i)
      describe(list[i].offset, list[i].rule, list[i].detail, layout, &findings[i]);
    *found = std::min(list.size(), capacity);
    return list.empty() ? DBD_OK : DBD_INVALID;
  } catch (const std::bad_alloc&) {
    return DBD_NO_MEMORY;
  }
}

uint16_t dbd_record_count(const dbd_definition* definition) {
  return static_cast<std::uint16_t>(or_empty(definition).layout.record_count);
}

uint16_t dbd_connection_count(const dbd_definition* definition) {
  return static_cast<std::uint16_t>(or_empty(definition).layout.member_count);
}

dbd_string dbd_prefix(const dbd_definition* definition) {
  const dbd_definition& d = or_empty(definition);
  if (!d.image) return kNoText;
  const char* at = reinterpret_cast<const char*>(d.image + dbd::header_at::prefix);
  return {at, strnlen(at, dbd::PREFIX_SIZE)};
}

dbd_string dbd_file_version(const dbd_definition* definition) {
  const dbd_definition& d = or_empty(definition);
  if (!d.image) return kNoText;
  // A sound banner begins with the title and the version this library reads.
  return {reinterpret_cast<const char*>(d.image) + dbd::BANNER_TITLE.size(),
          dbd::DB_VERSION.size()};
}

const void* dbd_image(const dbd_definition* definition) {
  return or_empty(definition).image;
}

size_t dbd_image_size(const dbd_definition* definition) {
  return or_empty(definition).length;
}

dbd_record dbd_record_at(const dbd_definition* definition, uint16_t record) {
  const dbd_definition& d = or_empty(definition);
  if (record >= d.layout.record_count) return dbd_record{kNoText, 0, 0, 0, 0, 0, 0};
  const RecordNumbers r = record_entry(d, record);
  dbd_record out{};
  out.name = text_at(r.at + dbd::record_at::name);
  out.number = record;
  out.length = r.get(dbd::record_at::length);
  out.field_count = r.get(dbd::record_at::field_total);
  out.key_count = d.key_count[record];
  out.owner_count = r.get(dbd::record_at::owner_total);
  out.member_count = r.get(dbd::record_at::member_total);
  return out;
}

dbd_field dbd_field_at(const dbd_definition* definition, uint16_t record, uint16_t index) {
  const dbd_definition& d = or_empty(definition);
  dbd_field out{kNoText, kNoText, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (record >= d.layout.record_count) return out;
  const RecordNumbers r = record_entry(d, record);
  if (index >= r.get(dbd::record_at::field_total)) return out;
  const std::size_t entry = std::size_t{r.get(dbd::record_at::first_field)} + index;
  const std::uint8_t* at = d.image + d.layout.field_entry(entry);
  const std::uint8_t type_bits = at[dbd::field_at::type];
  const dbd::FieldType& type = *dbd::find_field_type(type_bits);  // the check proved it a type
  out.name = text_at(at + dbd::field_at::name);
  out.type_name = {type.keywords.data(), type.keywords.size()};
  out.record = record;
  out.index = index;
  out.type = type_bits;
  out.is_key = (at[dbd::field_at::key_flags] & dbd::FIELD_KEY) ? 1 : 0;
  out.key_number = dbd::load_u16(at + dbd::field_at::key_number);
  out.element_size = type.element_size;
  out.dimension = dbd::load_u16(at + dbd::field_at::dimension);
  out.length = dbd::load_u16(at + dbd::field_at::length);
  out.offset = d.field_offset[entry];
  return out;
}

dbd_field dbd_key_at(const dbd_definition* definition, uint16_t record, uint16_t key_number) {
  const dbd_definition& d = or_empty(definition);
  if (record >= d.layout.record_count || key_number >= d.key_count[record])
    return dbd_field_at(nullptr, 0, 0);
  const std::size_t first_field = record_entry(d, record).get(dbd::record_at::first_field);
  return dbd_field_at(definition, record, d.key_position[first_field + key_number]);
}

dbd_connection dbd_owner_at(const dbd_definition* definition, uint16_t record, uint16_t index) {
  const dbd_definition& d = or_empty(definition);
  if (record >= d.layout.record_count ||
      index >= record_entry(d, record).get(dbd::record_at::owner_total))
    return dbd_connection{};
  return connection(d, d.owner_chain[d.owner_start[record] + index]);
}

dbd_connection dbd_member_at(const dbd_definition* definition, uint16_t record, uint16_t index) {
  const dbd_definition& d = or_empty(definition);
  if (record >= d.layout.record_count) return dbd_connection{};
  const RecordNumbers r = record_entry(d, record);
  // The member chain is a run of adjacent entries, so it is read by position.
  if (index >= r.get(dbd::record_at::member_total)) return dbd_connection{};
  return connection(d, std::size_t{r.get(dbd::record_at::first_member)} + index);
}

dbd_connection dbd_connection_at(const dbd_definition* definition, uint16_t number) {
  return connection(or_empty(definition), number);
}

int dbd_find_record(const dbd_definition* definition, const char* name, size_t length,
                    uint16_t* found) {
  const dbd_definition& d = or_empty(definition);
  if (!name && length) return 0;
  const std::string_view wanted(name ? name : "", length);
  // Records sort by name, byte by byte, so the search halves the range at each step.
  std::size_t low = 0, high = d.layout.record_count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const dbd_string text = dbd_record_at(definition, static_cast<std::uint16_t>(middle)).name;
    const int order = std::string_view(text.data, text.length).compare(wanted);
    if (order == 0) {
      if (found) *found = static_cast<std::uint16_t>(middle);
      return 1;
    }
    if (order < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return 0;
}

int dbd_find_field(const dbd_definition* definition, uint16_t record, const char* name,
                   size_t length, uint16_t* found) {
  if (!name && length) return 0;
  const std::string_view wanted(name ? name : "", length);
  const std::uint16_t count = dbd_record_at(definition, record).field_count;
  // Names may repeat within a record (the format allows it); the first is found.
  for (std::uint16_t i = 0; i < count; ++i) {
    const dbd_string text = dbd_field_at(definition, record, i).name;
    if (std::string_view(text.data, text.length) == wanted) {
      if (found) *found = i;
      return 1;
    }
  }
  return 0;
}

}  // extern "C"
