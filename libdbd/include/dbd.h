/* libdbd: reads definition files (.dbd) from C and from any language with a C FFI.
 *
 * A file is checked once, when it is opened, against every rule a compiled definition keeps
 * (the same rules as DBDTOOL check); a refusal names the rule, the table, the entry and the
 * byte offset. Once open, every accessor below is total: it returns a value for any argument
 * and never fails, so loops over records, fields, owners and members need no error checks.
 * An index past the end gives an empty entry (all numbers 0, names of length 0).
 *
 * Memory: the handle lives in storage the caller gives (dbd_open_memory_in, whose size
 * dbd_storage_size tells), or in a block taken from an allocator (the C library's malloc
 * unless one is given). The image is borrowed (the caller keeps it alive and unchanged while
 * the handle is used) or copied into the handle's storage (DBD_COPY). An open handle is only
 * read, so any number of threads may use it at once.
 *
 * Names are returned as a pointer and a length into the image; they are not copied. */
#ifndef DBD_H
#define DBD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version: DBD_VERSION_NUMBER is major * 10000 + minor * 100 + patch. The
 * shared library's SONAME carries the major number, which changes only when the ABI breaks. */
#define DBD_VERSION_MAJOR 1
#define DBD_VERSION_MINOR 0
#define DBD_VERSION_PATCH 0
#define DBD_VERSION_NUMBER (DBD_VERSION_MAJOR * 10000 + DBD_VERSION_MINOR * 100 + DBD_VERSION_PATCH)
/* The version of the definition file format this library reads (the banner's title line
 * names it); a file of any other version is refused. */
#define DBD_FORMAT_VERSION "1.03"

#if defined(__GNUC__)
#define DBD_NODISCARD __attribute__((warn_unused_result))
#else
#define DBD_NODISCARD
#endif

/* The library's version as it was built, DBD_VERSION_NUMBER of its own header. */
unsigned long dbd_version_number(void);
/* DBD_FORMAT_VERSION of the library as it was built. */
const char* dbd_format_version(void);

typedef enum dbd_status {
  DBD_OK = 0,
  DBD_INVALID = 1,           /* the bytes break a rule of the format (see the diagnostic) */
  DBD_BAD_ARGUMENT = 2,      /* a null pointer where one is needed, or an unknown flag */
  DBD_NO_MEMORY = 3,         /* the allocator failed (or dbd_check_memory's list) */
  DBD_STORAGE_TOO_SMALL = 4, /* less storage than dbd_storage_size asks for */
  DBD_IO_ERROR = 5,          /* the file cannot be opened or read (errno is in the diagnostic) */
  DBD_TOO_LARGE = 6          /* larger than any definition file can be */
} dbd_status;

/* A short English text for a status ("ok", "breaks a rule of the format", ...). */
const char* dbd_status_text(dbd_status status);

/* Why an open failed. For DBD_INVALID: the rule broken, as DBDTOOL check names it
 * ("record-order", "owner-chain", ...), the table holding the byte at fault ("header",
 * "record", "owner", "member", "field", or "end" for a byte past the last entry), the
 * entry's number within its table, the byte offset in the file, and the whole finding as
 * DBDTOOL check prints it after the file name. For other statuses rule and table are "". */
typedef struct dbd_diagnostic {
  dbd_status status;
  const char* rule;
  const char* table;
  size_t entry;
  size_t offset;
  int error_number; /* errno for DBD_IO_ERROR, else 0 */
  char text[200];   /* "offset N: RULE: what is wrong", NUL-terminated */
} dbd_diagnostic;

/* Flags of the open functions. */
#define DBD_BORROW 0u /* the caller keeps the image alive and unchanged while the handle lives */
#define DBD_COPY 1u   /* the image is copied into the handle's storage */

/* An allocator: alloc returns a block of at least `size` bytes aligned for any object, or
 * NULL; release gets back exactly what alloc gave, with its size. */
typedef struct dbd_allocator {
  void* (*alloc)(void* context, size_t size);
  void (*release)(void* context, void* block, size_t size);
  void* context;
} dbd_allocator;

typedef struct dbd_definition dbd_definition;

/* The bytes of storage a handle of this image needs with these flags, the room the check
 * works in included. It depends on the header's four 16-bit counts (and, with DBD_COPY, on
 * the length), so it is bounded whatever the bytes hold; for bytes too short to hold a header
 * it is the size for empty counts. */
size_t dbd_storage_size(const void* bytes, size_t length, unsigned flags);

/* Checks the image and opens it in the caller's storage: nothing is allocated, neither for
 * the check nor for the handle, and dbd_close releases nothing. The storage needs no
 * particular alignment. */
DBD_NODISCARD dbd_status dbd_open_memory_in(const void* bytes, size_t length, unsigned flags,
                                            void* storage, size_t storage_size,
                                            dbd_definition** definition,
                                            dbd_diagnostic* diagnostic);
/* Checks the image and opens it in a block from the allocator (malloc when it is NULL). */
DBD_NODISCARD dbd_status dbd_open_memory_with(const void* bytes, size_t length, unsigned flags,
                                              const dbd_allocator* allocator,
                                              dbd_definition** definition,
                                              dbd_diagnostic* diagnostic);
/* dbd_open_memory_with and the C library's malloc. */
DBD_NODISCARD dbd_status dbd_open_memory(const void* bytes, size_t length, unsigned flags,
                                         dbd_definition** definition, dbd_diagnostic* diagnostic);
/* Reads a whole file into the handle (the image is always the handle's own) and checks it.
 * The allocator may be NULL (malloc); flags are those of the other open functions. */
DBD_NODISCARD dbd_status dbd_open_file(const char* path, unsigned flags,
                                       const dbd_allocator* allocator, dbd_definition** definition,
                                       dbd_diagnostic* diagnostic);
/* Releases what the open took; NULL is allowed. */
void dbd_close(dbd_definition* definition);

/* Lists up to `capacity` findings of every rule, in the order of their offsets (DBDTOOL
 * check's list), and sets *found to their number. Returns DBD_OK when there are none,
 * DBD_INVALID when there are, DBD_NO_MEMORY or DBD_BAD_ARGUMENT otherwise. */
DBD_NODISCARD dbd_status dbd_check_memory(const void* bytes, size_t length,
                                          dbd_diagnostic* findings, size_t capacity, size_t* found);

/* Text inside the image: `length` bytes from `data`. Names and the prefix are followed by a
 * NUL in the image; the version is not. */
typedef struct dbd_string {
  const char* data;
  size_t length;
} dbd_string;

typedef struct dbd_record {
  dbd_string name;
  uint16_t number; /* its index among the records, which sort by name */
  uint16_t length; /* bytes: the fields together, with no padding */
  uint16_t field_count;
  uint16_t key_count;    /* fields that are keys, numbered 0 to key_count - 1 */
  uint16_t owner_count;  /* connections in which it is the member */
  uint16_t member_count; /* connections in which it is the owner */
} dbd_record;

typedef struct dbd_field {
  dbd_string name;
  dbd_string type_name;  /* as a source declares it: "char", "unsigned long", ... */
  uint16_t record;       /* the record it belongs to */
  uint16_t index;        /* its position among the record's fields */
  uint8_t type;          /* the type byte of the file */
  uint8_t is_key;        /* 1 for a key field, else 0 */
  uint16_t key_number;   /* its number among the record's keys; 0 for other fields */
  uint16_t element_size; /* bytes of one element */
  uint16_t dimension;    /* elements: 1 for a scalar */
  uint16_t length;       /* bytes: dimension times element_size */
  uint16_t offset;       /* where it starts within its record */
} dbd_field;

/* A connection: owner and member records, and for a keyed one the member's field whose
 * value orders the members. */
typedef struct dbd_connection {
  uint16_t number;
  uint16_t owner;
  uint16_t member;
  uint8_t keyed;      /* 1 when key_field names a field */
  uint8_t reserved;   /* 0 */
  uint16_t key_field; /* the key field's position among the member's fields; 0 unless keyed */
} dbd_connection;

uint16_t dbd_record_count(const dbd_definition* definition);
uint16_t dbd_connection_count(const dbd_definition* definition);
/* The prefix, 1 to 5 characters, and the format version of the banner ("1.03"). */
dbd_string dbd_prefix(const dbd_definition* definition);
dbd_string dbd_file_version(const dbd_definition* definition);
/* The image the handle reads: the caller's bytes, or the handle's copy. */
const void* dbd_image(const dbd_definition* definition);
size_t dbd_image_size(const dbd_definition* definition);

dbd_record dbd_record_at(const dbd_definition* definition, uint16_t record);
/* The record's fields in the order they are stored, which is that of their offsets. */
dbd_field dbd_field_at(const dbd_definition* definition, uint16_t record, uint16_t index);
/* The record's key fields by key number. */
dbd_field dbd_key_at(const dbd_definition* definition, uint16_t record, uint16_t key_number);
/* The connections in which the record is the member, in the order of its owner chain
 * (ascending owner record), and those in which it is the owner, in the order of its member
 * chain. */
dbd_connection dbd_owner_at(const dbd_definition* definition, uint16_t record, uint16_t index);
dbd_connection dbd_member_at(const dbd_definition* definition, uint16_t record, uint16_t index);
dbd_connection dbd_connection_at(const dbd_definition* definition, uint16_t connection);

/* Look-up by name, byte for byte (case matters): 1 and the number or index in *found, or 0
 * (and *found untouched) when there is no such name. `found` may be NULL. */
int dbd_find_record(const dbd_definition* definition, const char* name, size_t length,
                    uint16_t* found);
int dbd_find_field(const dbd_definition* definition, uint16_t record, const char* name,
                   size_t length, uint16_t* found);

#ifdef __cplusplus
}
#endif

#endif /* DBD_H */
