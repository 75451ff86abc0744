// Comparing two definitions. Records are matched by name, then (for the ones left over) by
// identical field lists, which finds renames. Database files hold records by record number,
// fields by offset and length, keys by key number and connections on the owner and member
// chains, so a change to any of those is breaking. Every match is made through an index and a
// renumbering is told once, as runs of records that shift together, so the time and the report
// grow with the definitions, not with their square.
#include "dbd/compare.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "dbd/dbd_format.h"
#include "dbd/field_types.h"

namespace dbd {

namespace {

using Kind = Subject::Kind;

std::string num(std::size_t n) {
  return std::to_string(n);
}
std::string shown(std::string_view name) {
  return printable(name);
}

std::string join(const std::vector<std::string>& parts, const char* separator = ", ") {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i)
    out += (i ? separator : "") + parts[i];
  return out;
}

// Which item of the other list each item of two lists is paired with, if any.
struct Pairing {
  Pairing(std::size_t before, std::size_t after) : after_of(before), before_of(after) {}
  void pair(std::size_t b, std::size_t a) {
    after_of[b] = a;
    before_of[a] = b;
  }
  bool paired(std::size_t b) const { return after_of[b].has_value(); }

  std::vector<std::optional<std::size_t>> after_of;   // by position in the old list
  std::vector<std::optional<std::size_t>> before_of;  // by position in the new list
};

// Pairs the items of two lists that carry the same name. A name the new list holds twice
// (field names may repeat) pairs with its last item there.
template <typename Item>
Pairing match_by_name(const std::vector<Item>& before, const std::vector<Item>& after) {
  Pairing pairing(before.size(), after.size());
  std::unordered_map<std::string_view, std::size_t> in_after;
  in_after.reserve(after.size());
  for (std::size_t a = 0; a < after.size(); ++a)
    in_after[after[a].name] = a;
  for (std::size_t b = 0; b < before.size(); ++b)
    if (auto it = in_after.find(before[b].name); it != in_after.end()) pairing.pair(b, it->second);
  return pairing;
}

// Pairs each item left unpaired in `before` with the first item left unpaired in `after`
// that has the same key (what a rename keeps), in list order. Items without a key stay out.
template <typename Item, typename KeyOf>
void match_leftovers(const std::vector<Item>& before, const std::vector<Item>& after, KeyOf key_of,
                     Pairing& pairing) {
  if (std::all_of(pairing.after_of.begin(), pairing.after_of.end(),
                  [](const auto& partner) { return partner.has_value(); }))
    return;
  struct Waiting {
    std::vector<std::size_t> items;  // positions in `after`, in order
    std::size_t next = 0;
  };
  std::unordered_map<std::string, Waiting> waiting;
  for (std::size_t a = 0; a < after.size(); ++a)
    if (!pairing.before_of[a])
      if (std::optional<std::string> key = key_of(after[a])) waiting[*key].items.push_back(a);
  for (std::size_t b = 0; b < before.size(); ++b) {
    if (pairing.paired(b)) continue;
    std::optional<std::string> key = key_of(before[b]);
    auto it = key ? waiting.find(*key) : waiting.end();
    if (it == waiting.end() || it->second.next == it->second.items.size()) continue;
    pairing.pair(b, it->second.items[it->second.next++]);
  }
}

// "a, b -> b, a" when the items both lists share come in another order, else nothing; both
// orders are told by the new names.
template <typename Item>
std::optional<std::string> order_change(const std::vector<Item>& before,
                                        const std::vector<Item>& after, const Pairing& pairing) {
  std::vector<std::string_view> old_order, new_order;
  for (std::size_t b = 0; b < before.size(); ++b)
    if (pairing.paired(b)) old_order.push_back(after[*pairing.after_of[b]].name);
  for (std::size_t a = 0; a < after.size(); ++a)
    if (pairing.before_of[a]) new_order.push_back(after[a].name);
  if (old_order == new_order) return std::nullopt;
  auto shown_list = [](const std::vector<std::string_view>& names) {
    std::vector<std::string> parts;
    for (std::string_view name : names)
      parts.push_back(shown(name));
    return join(parts);
  };
  return shown_list(old_order) + " -> " + shown_list(new_order);
}

// A renamed record keeps its field list: names, types, dimensions and keys. A record without
// fields has nothing to be known by.
std::optional<std::string> field_list_key(const Record& record) {
  if (record.fields.empty()) return std::nullopt;
  std::string key;
  for (const Field& f : record.fields) {
    key += f.name;
    key += '\0';  // names hold no NUL, so each name ends here
    key += static_cast<char>(f.type);
    key += num(f.dimension) + (f.key ? "k," : ",");
  }
  return key;
}

// A renamed field keeps its place: offset, length, and its key and key number.
std::optional<std::string> field_place_key(const Field& f) {
  return num(f.offset) + "," + num(f.length) + (f.key ? ",k" : ",") + num(f.key_number);
}

// Two types whose values are stored in the same bytes the same way.
bool same_representation(std::uint8_t a, std::uint8_t b) {
  auto group = [](std::uint8_t t) -> int {
    switch (t) {
      case TYPE_INT:
      case TYPE_SHORT: return 1;
      case TYPE_UNSIGNED:
      case TYPE_UNSIGNED | TYPE_INT:
      case TYPE_UNSIGNED | TYPE_SHORT: return 2;
      default: return 100 + t;
    }
  };
  return group(a) == group(b);
}

// The fields of one record that both definitions hold (under the record's new name).
class FieldComparison {
 public:
  // Record `a`, number `a_number` of the older definition, is record `b`, number `b_number`
  // of the newer.
  FieldComparison(const Record& a, std::size_t a_number, const Record& b, std::size_t b_number,
                  std::vector<Change>& out)
      : a_(a),
        b_(b),
        a_number_(a_number),
        b_number_(b_number),
        out_(out),
        pairing_(match_by_name(a.fields, b.fields)) {
    match_leftovers(a.fields, b.fields, field_place_key, pairing_);
  }

  void run() {
    renamed();
    removed_and_added();
    for (std::size_t i = 0; i < a_.fields.size(); ++i)
      if (pairing_.paired(i)) changed(a_.fields[i], b_.fields[*pairing_.after_of[i]]);
    order();
  }

 private:
  void add(const Field& field, Verdict verdict, bool breaking, std::string what,
           std::string reason) {
    out_.push_back({{Kind::field, b_.name, field.name},
                    verdict,
                    breaking,
                    std::move(what),
                    std::move(reason),
                    a_number_,
                    b_number_,
                    1});
  }

  // Pairs made by place, not by name: the bytes stay where they were.
  void renamed() {
    for (std::size_t i = 0; i < a_.fields.size(); ++i) {
      if (!pairing_.paired(i)) continue;
      const Field &x = a_.fields[i], &y = b_.fields[*pairing_.after_of[i]];
      if (x.name != y.name)
        add(x, Verdict::renamed, false, " renamed to " + shown(y.name), "same offset and length");
    }
  }

  void removed_and_added() {
    for (std::size_t i = 0; i < a_.fields.size(); ++i)
      if (!pairing_.paired(i))
        add(a_.fields[i], Verdict::removed, true, " removed", layout_effect());
    for (std::size_t j = 0; j < b_.fields.size(); ++j)
      if (!pairing_.before_of[j])
        add(b_.fields[j], Verdict::added, true, " added", layout_effect());
  }

  void changed(const Field& x, const Field& y) {
    if (x.type != y.type) type_changed(x, y);
    if (x.dimension != y.dimension)
      add(x, x.length == y.length ? Verdict::retyped : Verdict::resized, true,
          ": dimension " + num(x.dimension) + " -> " + num(y.dimension),
          x.length == y.length ? "its elements are divided differently" : length_changed(x, y));
    if (x.key != y.key)
      add(x, Verdict::rekeyed, true, y.key ? " becomes a key" : " is no longer a key",
          y.key ? "existing database files hold no index for it"
                : "the key numbers of the record change");
    else if (x.key && x.key_number != y.key_number)
      add(x, Verdict::rekeyed, true,
          ": key number " + num(x.key_number) + " -> " + num(y.key_number),
          "database files hold keys by key number");
  }

  void type_changed(const Field& x, const Field& y) {
    std::string what = ": type " + type_name(x.type) + " -> " + type_name(y.type);
    if (x.length != y.length)
      add(x, Verdict::resized, true, std::move(what), length_changed(x, y));
    else if (same_representation(x.type, y.type))
      add(x, Verdict::retyped, false, std::move(what),
          "both are stored in the same bytes the same way");
    else
      add(x, Verdict::retyped, true, std::move(what),
          "the stored bytes are read as a different kind of value");
  }

  std::string length_changed(const Field& x, const Field& y) {
    return "its length changes from " + num(x.length) + " to " + num(y.length) + " bytes; " +
           layout_effect();
  }

  void order() {
    if (std::optional<std::string> change = order_change(a_.fields, b_.fields, pairing_))
      out_.push_back({{Kind::record, b_.name, {}},
                      Verdict::moved,
                      true,
                      "field order " + *change,
                      "the offsets within the record change",
                      a_number_,
                      b_number_,
                      1});
  }

  // The record's length, and every field of the old record whose name the new one holds at
  // another offset. Worked out once, when a change first needs it.
  const std::string& layout_effect() {
    if (effect_) return *effect_;
    std::vector<std::string> effects;
    if (a_.length != b_.length)
      effects.push_back("the record length changes from " + num(a_.length) + " to " +
                        num(b_.length) + " bytes");
    std::unordered_multimap<std::string_view, std::size_t> offset_in_b;
    for (const Field& y : b_.fields)
      offset_in_b.emplace(y.name, y.offset);
    // A few names, then a count: every changed field repeats this text, so a list of all of
    // them would make the report grow with the square of a wide record.
    constexpr std::size_t kNamed = 3;
    std::vector<std::string> moved;
    std::size_t unnamed = 0;
    for (const Field& x : a_.fields) {
      auto [first, last] = offset_in_b.equal_range(x.name);
      for (auto it = first; it != last; ++it) {
        if (it->second == x.offset) continue;
        if (moved.size() < kNamed)
          moved.push_back(shown(x.name));
        else
          ++unnamed;
      }
    }
    std::string more = unnamed ? " and " + num(unnamed) + " more" : "";
    if (!moved.empty()) effects.push_back("the offset of " + join(moved) + more + " changes");
    effect_ = effects.empty() ? "the record's layout changes" : join(effects, "; ");
    return *effect_;
  }

  const Record& a_;
  const Record& b_;
  const std::size_t a_number_, b_number_;
  std::vector<Change>& out_;
  Pairing pairing_;
  std::optional<std::string> effect_;
};

// For each position of a list of records: how many records before it have no partner, and
// how many have a partner of another name.
struct CountsBefore {
  std::vector<std::size_t> unpaired, renamed;
};

CountsBefore count_before(const std::vector<Record>& records,
                          const std::vector<std::optional<std::size_t>>& partner_of,
                          const std::vector<Record>& partners) {
  CountsBefore counts{std::vector<std::size_t>(records.size() + 1),
                      std::vector<std::size_t>(records.size() + 1)};
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::optional<std::size_t> p = partner_of[i];
    counts.unpaired[i + 1] = counts.unpaired[i] + !p;
    counts.renamed[i + 1] = counts.renamed[i] + (p && partners[*p].name != records[i].name);
  }
  return counts;
}

// For each position: whether a paired record after it changes its number.
std::vector<bool> renumbered_after(const std::vector<std::optional<std::size_t>>& partner_of) {
  std::vector<bool> after(partner_of.size());
  bool seen = false;
  for (std::size_t i = partner_of.size(); i-- > 0;) {
    after[i] = seen;
    if (partner_of[i] && *partner_of[i] != i) seen = true;
  }
  return after;
}

class Comparison {
 public:
  Comparison(const Definition& before, const Definition& after)
      : old_(before), new_(after), records_(match_by_name(before.records, after.records)) {
    match_leftovers(before.records, after.records, field_list_key, records_);
  }

  std::vector<Change> run() {
    if (old_.prefix != new_.prefix)
      changes_.push_back({{Kind::prefix, {}, {}},
                          Verdict::prefix,
                          true,
                          "\"" + shown(old_.prefix) + "\" -> \"" + shown(new_.prefix) + "\"",
                          "existing database files were made under the old prefix",
                          std::nullopt,
                          std::nullopt,
                          1});
    removed_records();
    added_records();
    kept_records();
    renumbering();
    connections();
    std::stable_sort(changes_.begin(), changes_.end(), [](const Change& a, const Change& b) {
      return report_order(a.subject) < report_order(b.subject);
    });
    return std::move(changes_);
  }

 private:
  // The prefix, then the renumbering, then the records by name.
  static std::pair<int, std::string_view> report_order(const Subject& s) {
    return {s.kind == Kind::prefix ? 0 : s.kind == Kind::renumbering ? 1 : 2, s.record};
  }

  // A change to record `identity` (see identity_of_old).
  void add(std::size_t identity, Verdict verdict, bool breaking, std::string what,
           std::string reason) {
    changes_.push_back({{Kind::record, name_of(identity), {}},
                        verdict,
                        breaking,
                        std::move(what),
                        std::move(reason),
                        old_number(identity),
                        new_number(identity),
                        1});
  }

  void removed_records() {
    const std::vector<bool> renumbered = renumbered_after(records_.after_of);
    for (std::size_t o = 0; o < old_.records.size(); ++o)
      if (!records_.paired(o))
        add(identity_of_old(o), Verdict::removed, true, "removed (was record " + num(o) + ")",
            std::string("database files hold records of it") +
                (renumbered[o] ? "; the records after it are renumbered" : ""));
  }

  void added_records() {
    const std::vector<bool> renumbered = renumbered_after(records_.before_of);
    for (std::size_t n = 0; n < new_.records.size(); ++n) {
      if (records_.before_of[n]) continue;
      if (renumbered[n])
        add(n, Verdict::added, true, "added as record " + num(n),
            "it renumbers the records that sort after it");
      else
        add(n, Verdict::added, false, "added as record " + num(n),
            "it sorts after every existing record, so no record is renumbered");
    }
  }

  void kept_records() {
    for (std::size_t o = 0; o < old_.records.size(); ++o) {
      if (!records_.paired(o)) continue;
      std::size_t n = *records_.after_of[o];
      const Record &a = old_.records[o], &b = new_.records[n];
      if (a.name != b.name && o == n)
        add(n, Verdict::renamed, false, "renamed from " + shown(a.name),
            "it keeps its record number " + num(n) + " and its fields");
      else if (a.name != b.name)
        add(n, Verdict::renamed, true,
            "renamed from " + shown(a.name) + ", renumbered " + num(o) + " -> " + num(n),
            "database files hold records by number");
      FieldComparison(a, o, b, n, changes_).run();
    }
  }

  // A record that keeps its name and changes its number.
  bool moved_by_name(std::size_t n) const {
    const std::optional<std::size_t> o = records_.before_of[n];
    return o && *o != n && old_.records[*o].name == new_.records[n].name;
  }

  // The records that keep their names and change their numbers, as runs whose old and new
  // numbers are both consecutive, so each run shifts by one amount.
  void renumbering() {
    const CountsBefore old_counts = count_before(old_.records, records_.after_of, new_.records);
    const CountsBefore new_counts = count_before(new_.records, records_.before_of, old_.records);
    for (std::size_t n = 0; n < new_.records.size();) {
      if (!moved_by_name(n)) {
        ++n;
        continue;
      }
      std::size_t end = n + 1;
      while (end < new_.records.size() && moved_by_name(end) &&
             *records_.before_of[end] == *records_.before_of[end - 1] + 1)
        ++end;
      const std::size_t o = *records_.before_of[n];
      changes_.push_back({{Kind::renumbering, {}, {}},
                          Verdict::moved,
                          true,
                          run_shift(o, n, end - n) + ": " + run_examples(n, end),
                          run_cause(old_counts, o, new_counts, n),
                          o,
                          n,
                          end - n});
      n = end;
    }
  }

  static std::string run_shift(std::size_t o, std::size_t n, std::size_t count) {
    std::string shift = n > o ? "+" + num(n - o) : "-" + num(o - n);
    if (count == 1) return "record " + num(o) + " -> " + num(n) + " (" + shift + ")";
    return "records " + num(o) + "-" + num(o + count - 1) + " -> " + num(n) + "-" +
           num(n + count - 1) + " (" + shift + ")";
  }

  // The first few names of a run, for the reader to recognise it.
  std::string run_examples(std::size_t n, std::size_t end) const {
    constexpr std::size_t kExamples = 3;
    std::vector<std::string> names;
    for (std::size_t i = n; i < end && names.size() < kExamples; ++i)
      names.push_back(shown(new_.records[i].name));
    std::string text = join(names);
    if (end - n > kExamples) text += " and " + num(end - n - kExamples) + " more";
    return text;
  }

  // Records kept under their names keep their order, so a run moves by the records that came
  // before it (added, or renamed into a place before it) less those that left (removed, or
  // renamed away).
  static std::string run_cause(const CountsBefore& old_counts, std::size_t o,
                               const CountsBefore& new_counts, std::size_t n) {
    std::vector<std::string> causes;
    const std::size_t added = new_counts.unpaired[n], removed = old_counts.unpaired[o];
    const std::size_t renamed_in = new_counts.renamed[n], renamed_out = old_counts.renamed[o];
    if (added) causes.push_back(num(added) + " added before them");
    if (removed) causes.push_back(num(removed) + " removed before them");
    if (renamed_in > renamed_out)
      causes.push_back(num(renamed_in - renamed_out) + " renamed to sort before them");
    if (renamed_out > renamed_in)
      causes.push_back(num(renamed_out - renamed_in) + " renamed to sort after them");
    return "database files hold records by number (" + join(causes) + ")";
  }

  // A connection seen from its owner: the member (by its new name where it has one) and the
  // name of its key field.
  struct Link {
    std::string name;
    std::optional<std::string> key;
  };

  // Records of both definitions under one numbering: a new record by its own number, a
  // removed one past the new ones.
  std::size_t identity_of_old(std::size_t o) const {
    return records_.paired(o) ? *records_.after_of[o] : new_.records.size() + o;
  }
  const std::string& name_of(std::size_t identity) const {
    return identity < new_.records.size() ? new_.records[identity].name
                                          : old_.records[identity - new_.records.size()].name;
  }
  std::optional<std::size_t> old_number(std::size_t identity) const {
    if (identity >= new_.records.size()) return identity - new_.records.size();
    return records_.before_of[identity];
  }
  std::optional<std::size_t> new_number(std::size_t identity) const {
    if (identity >= new_.records.size()) return std::nullopt;
    return identity;
  }

  void connections() {
    std::vector<std::vector<Link>> before(new_.records.size() + old_.records.size());
    std::vector<std::vector<Link>> after(before.size());
    for (const Connection& c : old_.connections)
      before[identity_of_old(c.owner)].push_back(
          {name_of(identity_of_old(c.member)), old_.key_field_name(c)});
    for (const Connection& c : new_.connections)
      after[c.owner].push_back({new_.records[c.member].name, new_.key_field_name(c)});
    for (std::size_t owner = 0; owner < before.size(); ++owner)
      if (!before[owner].empty() || !after[owner].empty())
        compare_links(owner, before[owner], after[owner]);
  }

  // The connections of the record `owner_identity` owns in each definition.
  void compare_links(std::size_t owner_identity, const std::vector<Link>& a,
                     const std::vector<Link>& b) {
    const std::string& owner = name_of(owner_identity);
    const Pairing pairing = match_by_name(a, b);
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!pairing.paired(i))
        add_link(owner_identity, a[i], Verdict::removed, " removed",
                 "it leaves the member chain of " + shown(owner) + " and the owner chain of " +
                     shown(a[i].name));
      else if (a[i].key != b[*pairing.after_of[i]].key)
        rekeyed(owner_identity, a[i], b[*pairing.after_of[i]]);
    }
    for (std::size_t j = 0; j < b.size(); ++j)
      if (!pairing.before_of[j])
        add_link(owner_identity, b[j], Verdict::added,
                 " added" + (b[j].key ? " (key " + shown(*b[j].key) + ")" : ""),
                 "it joins the member chain of " + shown(owner) + " and the owner chain of " +
                     shown(b[j].name));
    if (std::optional<std::string> change = order_change(a, b, pairing))
      add(owner_identity, Verdict::reconnected, true, "connection order " + *change,
          "the positions on the member chain of " + shown(owner) + " change");
  }

  void rekeyed(std::size_t owner_identity, const Link& x, const Link& y) {
    auto key = [](const Link& l) { return l.key ? shown(*l.key) : std::string("(none)"); };
    add_link(owner_identity, x, Verdict::rekeyed, ": key " + key(x) + " -> " + key(y),
             "the members on the chain are kept in a different order");
  }

  void add_link(std::size_t owner_identity, const Link& link, Verdict verdict, std::string what,
                std::string reason) {
    changes_.push_back({{Kind::connection, name_of(owner_identity), link.name},
                        verdict,
                        true,
                        std::move(what),
                        std::move(reason),
                        old_number(owner_identity),
                        new_number(owner_identity),
                        1});
  }

  const Definition& old_;
  const Definition& new_;
  Pairing records_;
  std::vector<Change> changes_;
};

}  // namespace

std::vector<Change> compare(const Definition& before, const Definition& after) {
  return Comparison(before, after).run();
}

std::string item_words(const Subject& subject) {
  switch (subject.kind) {
    case Kind::field: return "field " + shown(subject.item);
    case Kind::connection: return "connection to " + shown(subject.item);
    default: return "";
  }
}

std::string type_name(std::uint8_t type) {
  const FieldType* row = find_field_type(type);
  return row ? std::string(row->keywords) : "?";
}

std::string printable(std::string_view bytes) {
  std::string text;
  char cell[8];
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\')
      text += "\\\\";
    else if (c == '\r')
      text += "\\r";
    else if (c == '\n')
      text += "\\n";
    else if (is_printable(c))
      text += ch;
    else {
      std::snprintf(cell, sizeof cell, "\\x%02x", c);
      text += cell;
    }
  }
  return text;
}

}  // namespace dbd
