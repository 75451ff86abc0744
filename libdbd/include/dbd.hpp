// libdbd for C++: a header-only layer over dbd.h. A Definition owns an open handle (moved,
// never copied); records, fields, keys, owners, members and connections are ranges of small
// values read on demand, usable in range-for loops and with the standard ranges. Nothing here
// throws: opening returns the definition or the diagnostic, and every accessor is total, as
// in C. Needs C++17.
#ifndef DBD_HPP
#define DBD_HPP

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "dbd.h"

namespace libdbd {

// The view points into the image and copies nothing, so it stays valid only while the handle lives
// and, for a borrowed image, while the caller's bytes do; an empty entry gives a view of length 0.
inline std::string_view view(dbd_string text) {
  return {text.data, text.length};
}

// Entries 0 to count - 1 of something, each made by `At` from its index.
template <typename Value, typename At>
class IndexRange {
 public:
  // A forward iterator that yields values, not references: each dereference calls `At` again and
  // builds a fresh entry, so `pointer` is void and `reference` is `Value`.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;
    // Value-initializes `At`, so the iterator is default-constructible as forward iterators must
    // be.
    iterator() = default;
    iterator(At at, std::uint16_t index) : at_(at), index_(index) {}
    Value operator*() const { return at_(index_); }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++index_;
      return before;
    }
    // Only the index is compared, so the iterator from `begin()` equals `end()` after `count`
    // increments.
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }
    friend bool operator!=(const iterator& a, const iterator& b) { return a.index_ != b.index_; }

   private:
    At at_{};
    // 32 bits, wider than any 16-bit count, so stepping past 65535 never wraps back to 0.
    std::uint32_t index_ = 0;
  };

  // `count` comes from the C counts, so a range over a default or empty handle is empty and its
  // loop never runs.
  IndexRange(At at, std::uint16_t count) : at_(at), count_(count) {}
  iterator begin() const { return iterator(at_, 0); }
  iterator end() const { return iterator(at_, count_); }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Not bounds-checked here: an index at or past `size()` gets the C accessor's empty entry, not
  // undefined behaviour.
  Value operator[](std::uint16_t index) const { return at_(index); }

 private:
  At at_;
  std::uint16_t count_;
};

// A copy of the C entry; its name and type name still point into the image.
class Field {
 public:
  explicit Field(const dbd_field& field) : f_(field) {}
  std::string_view name() const { return view(f_.name); }
  std::string_view type_name() const { return view(f_.type_name); }
  std::uint16_t record() const { return f_.record; }
  std::uint16_t index() const { return f_.index; }
  std::uint8_t type() const { return f_.type; }
  bool is_key() const { return f_.is_key != 0; }
  std::uint16_t key_number() const { return f_.key_number; }
  std::uint16_t element_size() const { return f_.element_size; }
  std::uint16_t dimension() const { return f_.dimension; }
  std::uint16_t length() const { return f_.length; }
  std::uint16_t offset() const { return f_.offset; }
  const dbd_field& c() const { return f_; }

 private:
  dbd_field f_;
};

class Record;

// Keeps the handle pointer so `owner`, `member` and `key_field` can read further entries; it must
// not outlive its Definition.
class Connection {
 public:
  Connection(const dbd_definition* d, const dbd_connection& c) : d_(d), c_(c) {}
  std::uint16_t number() const { return c_.number; }
  // Defined below, once Record is a complete type.
  inline Record owner() const;
  inline Record member() const;
  // The member's field that orders the members, or nothing for a connection without one.
  std::optional<Field> key_field() const {
    // The C struct's `key_field` is 0 when unkeyed, which would read the member's first field, so
    // `keyed` decides.
    if (!c_.keyed) return std::nullopt;
    // `key_field` is a position among the member record's fields, hence the member as the record
    // argument.
    return Field(dbd_field_at(d_, c_.member, c_.key_field));
  }
  const dbd_connection& c() const { return c_; }

 private:
  const dbd_definition* d_;
  dbd_connection c_;
};

namespace detail {
// Small functors holding the handle (and record number) by value; IndexRange copies one into every
// iterator.
struct FieldAt {
  const dbd_definition* d;
  std::uint16_t record;
  Field operator()(std::uint16_t i) const { return Field(dbd_field_at(d, record, i)); }
};
struct KeyAt {
  const dbd_definition* d;
  std::uint16_t record;
  Field operator()(std::uint16_t i) const { return Field(dbd_key_at(d, record, i)); }
};
struct OwnerAt {
  const dbd_definition* d;
  std::uint16_t record;
  Connection operator()(std::uint16_t i) const { return {d, dbd_owner_at(d, record, i)}; }
};
struct MemberAt {
  const dbd_definition* d;
  std::uint16_t record;
  Connection operator()(std::uint16_t i) const { return {d, dbd_member_at(d, record, i)}; }
};
struct ConnectionAt {
  const dbd_definition* d;
  Connection operator()(std::uint16_t k) const { return {d, dbd_connection_at(d, k)}; }
};
struct RecordAt {
  const dbd_definition* d;
  // Declared only; defined after Record, since Record needs these functors first.
  inline Record operator()(std::uint16_t n) const;
};
}  // namespace detail

class Record {
 public:
  Record(const dbd_definition* d, const dbd_record& r) : d_(d), r_(r) {}
  std::string_view name() const { return view(r_.name); }
  std::uint16_t number() const { return r_.number; }
  std::uint16_t length() const { return r_.length; }
  IndexRange<Field, detail::FieldAt> fields() const {
    // For an empty entry, number and counts are 0, so every range it gives is empty.
    return {detail::FieldAt{d_, r_.number}, r_.field_count};
  }
  // Its key fields by key number.
  IndexRange<Field, detail::KeyAt> keys() const {
    return {detail::KeyAt{d_, r_.number}, r_.key_count};
  }
  // The connections in which it is the member, along its owner chain.
  IndexRange<Connection, detail::OwnerAt> owners() const {
    return {detail::OwnerAt{d_, r_.number}, r_.owner_count};
  }
  // The connections in which it is the owner, along its member chain.
  IndexRange<Connection, detail::MemberAt> members() const {
    return {detail::MemberAt{d_, r_.number}, r_.member_count};
  }
  std::optional<Field> find_field(std::string_view name) const {
    std::uint16_t index = 0;
    // `dbd_find_field` leaves `index` untouched on a miss, but the miss returns before `index` is
    // used.
    if (!dbd_find_field(d_, r_.number, name.data(), name.size(), &index)) return std::nullopt;
    return Field(dbd_field_at(d_, r_.number, index));
  }
  const dbd_record& c() const { return r_; }

 private:
  const dbd_definition* d_;
  dbd_record r_;
};

inline Record detail::RecordAt::operator()(std::uint16_t n) const {
  return Record(d, dbd_record_at(d, n));
}
inline Record Connection::owner() const {
  return Record(d_, dbd_record_at(d_, c_.owner));
}
inline Record Connection::member() const {
  return Record(d_, dbd_record_at(d_, c_.member));
}

class Definition;

// What an open gives: the definition, or (when `ok()` is false) the diagnostic that says why
// there is none.
struct Opened;

// Owns one handle: copies are deleted, and a move leaves the source null.
class Definition {
 public:
  Definition() = default;
  Definition(const Definition&) = delete;
  Definition& operator=(const Definition&) = delete;
  Definition(Definition&& other) noexcept : d_(std::exchange(other.d_, nullptr)) {}
  Definition& operator=(Definition&& other) noexcept {
    // Without the self check, a self-move would close the handle and then keep the closed pointer.
    if (this != &other) {
      dbd_close(d_);
      d_ = std::exchange(other.d_, nullptr);
    }
    return *this;
  }
  // `dbd_close` accepts null, so destroying a default or moved-from Definition is harmless.
  ~Definition() { dbd_close(d_); }

  // The image is borrowed unless flags hold DBD_COPY.
  static inline Opened open_memory(const void* bytes, std::size_t length,
                                   unsigned flags = DBD_BORROW);
  static inline Opened open_memory(std::string_view image, unsigned flags = DBD_BORROW);
  static inline Opened open_file(const char* path);

  // With a null handle, the C accessors read the empty definition: prefix and version are empty
  // and both ranges hold nothing.
  std::string_view prefix() const { return view(dbd_prefix(d_)); }
  std::string_view version() const { return view(dbd_file_version(d_)); }
  IndexRange<Record, detail::RecordAt> records() const {
    return {detail::RecordAt{d_}, dbd_record_count(d_)};
  }
  IndexRange<Connection, detail::ConnectionAt> connections() const {
    return {detail::ConnectionAt{d_}, dbd_connection_count(d_)};
  }
  std::optional<Record> find_record(std::string_view name) const {
    std::uint16_t n = 0;
    if (!dbd_find_record(d_, name.data(), name.size(), &n)) return std::nullopt;
    return Record(d_, dbd_record_at(d_, n));
  }
  const dbd_definition* handle() const { return d_; }

 private:
  friend struct Opened;
  // Private, so only Opened adopts a raw handle.
  explicit Definition(dbd_definition* d) : d_(d) {}
  dbd_definition* d_ = nullptr;
};

struct Opened {
  Definition definition;
  dbd_diagnostic diagnostic{};
  bool ok() const { return diagnostic.status == DBD_OK; }
  explicit operator bool() const { return ok(); }

  // The returned status is written into the diagnostic, so `ok()` follows the status the call
  // returned; the handle is adopted only on DBD_OK.
  static Opened from(dbd_status status, dbd_definition* d, const dbd_diagnostic& diagnostic) {
    Opened opened;
    opened.diagnostic = diagnostic;
    opened.diagnostic.status = status;
    if (status == DBD_OK) opened.definition = Definition(d);
    return opened;
  }
};

inline Opened Definition::open_memory(const void* bytes, std::size_t length, unsigned flags) {
  dbd_definition* d = nullptr;
  dbd_diagnostic diagnostic{};
  // Allocates through malloc; with DBD_BORROW, `bytes` must outlive the Definition.
  dbd_status status = dbd_open_memory(bytes, length, flags, &d, &diagnostic);
  return Opened::from(status, d, diagnostic);
}

inline Opened Definition::open_memory(std::string_view image, unsigned flags) {
  // With DBD_BORROW, the buffer the view refers to must outlive the Definition.
  return open_memory(image.data(), image.size(), flags);
}

inline Opened Definition::open_file(const char* path) {
  dbd_definition* d = nullptr;
  dbd_diagnostic diagnostic{};
  // `dbd_open_file` always adds DBD_COPY, so the handle owns its image whatever flag is passed; a
  // null allocator means malloc.
  dbd_status status = dbd_open_file(path, DBD_BORROW, nullptr, &d, &diagnostic);
  return Opened::from(status, d, diagnostic);
}

}  // namespace libdbd

#endif  // DBD_HPP
