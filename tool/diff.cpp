// diff: what changed between two definitions, and whether database files made under the
// old one still fit the new one. Records are matched by name, then (for the ones left over)
// by identical field lists, which finds renames. Database files hold records by record
// number, fields by offset and length, keys by key number and connections on the owner and
// member chains, so a change to any of those is breaking.
#include <algorithm>
#include <map>

#include "dbd/dbd_format.h"
#include "tool/dbdtool.h"

namespace dbdtool {

namespace {

std::string num(std::size_t n) {
  return std::to_string(n);
}
std::string shown(const std::string& name) {
  return printable(name);
}

// Matches two records only when they have the same number of fields and, position by position,
// equal name, type, dimension and key flag. Offsets, lengths and key numbers are not compared.
// match_records uses this to pair a leftover old record with a new one under a different name.
bool same_fields(const Record& a, const Record& b) {
  if (a.fields.size() != b.fields.size()) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i) {
    const Field &x = a.fields[i], &y = b.fields[i];
    if (x.name != y.name || x.type != y.type || x.dimension != y.dimension || x.key != y.key)
      return false;
  }
  return true;
}

// Two types whose values are stored in the same bytes the same way.
bool same_representation(std::uint8_t a, std::uint8_t b) {
  // Signed int and short share group 1, and the three unsigned spellings share group 2. Every
  // other byte gets its own group 100 + t, so it only matches itself. The caller asks this only
  // after finding the two lengths equal. For example, TYPE_INT against TYPE_SHORT gives 1 == 1,
  // which is true.
  auto group = [](std::uint8_t t) -> int {
    switch (t) {
      case dbd::TYPE_INT:
      case dbd::TYPE_SHORT: return 1;
      case dbd::TYPE_UNSIGNED:
      case dbd::TYPE_UNSIGNED | dbd::TYPE_INT:
      case dbd::TYPE_UNSIGNED | dbd::TYPE_SHORT: return 2;
      default: return 100 + t;
    }
  };
  return group(a) == group(b);
}

// Puts the separator before every part but the first, so an empty list gives "" and a single part
// comes back unchanged.
std::string join(const std::vector<std::string>& parts, const char* separator = ", ") {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i)
    out += (i ? separator : "") + parts[i];
  return out;
}

// Holds both definitions by reference, so they must outlive it. The constructor sizes the two
// match tables to the record counts. run() must match records before records() and connections()
// read those tables.
class Comparison {
 public:
  Comparison(const Definition& before, const Definition& after)
      : old_(before),
        new_(after),
        new_of_old_(before.records.size()),
        old_of_new_(after.records.size()) {}

  std::vector<Change> run() {
    if (old_.prefix != new_.prefix)
      add("prefix", true, "\"" + shown(old_.prefix) + "\" -> \"" + shown(new_.prefix) + "\"",
          "existing database files were made under the old prefix");
    match_records();
    records();
    connections();
    // The prefix change goes first, then the rest by the bytes of the subject text. The sort is
    // stable, so within one subject the changes keep the order they were added in, and
    // print_changes can head each subject once.
    std::stable_sort(changes_.begin(), changes_.end(), [](const Change& a, const Change& b) {
      bool a_prefix = a.subject == "prefix", b_prefix = b.subject == "prefix";
      if (a_prefix != b_prefix) return a_prefix;
      return a.subject < b.subject;
    });
    return changes_;
  }

 private:
  void add(std::string subject, bool breaking, std::string what, std::string reason) {
    changes_.push_back({std::move(subject), breaking, std::move(what), std::move(reason)});
  }
  // For a matched record this uses its new name, so changes found from the old side land under the
  // same subject as the ones found from the new side.
  std::string subject_old(std::size_t o) const {
    return "record " +
           shown(new_of_old_[o] ? new_.records[*new_of_old_[o]].name : old_.records[o].name);
  }
  std::string subject_new(std::size_t n) const { return "record " + shown(new_.records[n].name); }

  // Runs in two passes. First it pairs records by equal name. If the new definition held a name
  // twice, the map would keep the later record. Then each old record left unpaired, in old order,
  // takes the first unpaired new record with the same field list, and is noted in renamed_.
  void match_records() {
    std::map<std::string, std::size_t> by_name;
    for (std::size_t n = 0; n < new_.records.size(); ++n)
      by_name[new_.records[n].name] = n;
    for (std::size_t o = 0; o < old_.records.size(); ++o) {
      auto it = by_name.find(old_.records[o].name);
      if (it == by_name.end()) continue;
      new_of_old_[o] = it->second;
      old_of_new_[it->second] = o;
    }
    for (std::size_t o = 0; o < old_.records.size(); ++o) {
      // Old records without fields are skipped, since any two empty field lists compare equal and
      // would pair arbitrarily.
      if (new_of_old_[o] || old_.records[o].fields.empty()) continue;
      for (std::size_t n = 0; n < new_.records.size(); ++n)
        if (!old_of_new_[n] && same_fields(old_.records[o], new_.records[n])) {
          new_of_old_[o] = n;
          old_of_new_[n] = o;
          renamed_.push_back(o);
          break;
        }
    }
  }

  // Which records that sort before record o (old) / n (new) came or went, or moved across.
  std::string renumbering_cause(std::size_t o, std::size_t n) const {
    // Counts added records numbered below n and removed records numbered below o. It also counts
    // field-matched renames that lie before the record on one side but after it on the other.
    // Example: old A0 B1, new X0 A1 B2. For B (o=1, n=2), X is unmatched and below 2, so the cause
    // is "X added".
    std::vector<std::string> causes;
    for (std::size_t i = 0; i < n; ++i)
      if (!old_of_new_[i]) causes.push_back(shown(new_.records[i].name) + " added");
    for (std::size_t i = 0; i < o; ++i)
      if (!new_of_old_[i]) causes.push_back(shown(old_.records[i].name) + " removed");
    for (std::size_t i : renamed_) {
      if (i == o) continue;
      // True when record i is before o in the old numbering but not before n in the new, or the
      // other way round.
      if ((i < o) != (*new_of_old_[i] < n))
        causes.push_back(shown(old_.records[i].name) + " renamed to " +
                         shown(new_.records[*new_of_old_[i]].name));
    }
    return join(causes);
  }

  static std::string by_number(const std::string& cause) {
    return "database files hold records by number" + (cause.empty() ? "" : " (" + cause + ")");
  }

  // The matched records whose numbers an added or removed record shifts.
  std::string shifted_after_new(std::size_t n) const {
    // Lists every matched record after n whose old and new numbers differ, whatever moved it.
    // Example: with new C0 X1 D2 and old C0 D1, adding X lists "D 1 -> 2". An empty result means
    // nothing after it shifted.
    std::vector<std::string> shifted;
    for (std::size_t i = n + 1; i < new_.records.size(); ++i)
      if (old_of_new_[i] && *old_of_new_[i] != i)
        shifted.push_back(shown(new_.records[i].name) + " " + num(*old_of_new_[i]) + " -> " +
                          num(i));
    return join(shifted);
  }
  std::string shifted_after_old(std::size_t o) const {
    std::vector<std::string> shifted;
    for (std::size_t i = o + 1; i < old_.records.size(); ++i)
      if (new_of_old_[i] && *new_of_old_[i] != i)
        shifted.push_back(shown(old_.records[i].name) + " " + num(i) + " -> " +
                          num(*new_of_old_[i]));
    return join(shifted);
  }

  // Works in three passes. Removed records are always breaking. An added record is compatible only
  // when no matched record after it changed number. Then each matched record gets its rename or
  // renumbering verdict and its field comparison.
  void records() {
    for (std::size_t o = 0; o < old_.records.size(); ++o) {
      if (new_of_old_[o]) continue;
      std::string shifted = shifted_after_old(o);
      add(subject_old(o), true, "removed (was record " + num(o) + ")",
          "database files hold records of it" +
              (shifted.empty() ? std::string()
                               : "; the records after it are renumbered: " + shifted));
    }
    for (std::size_t n = 0; n < new_.records.size(); ++n) {
      if (old_of_new_[n]) continue;
      std::string shifted = shifted_after_new(n);
      if (shifted.empty())
        add(subject_new(n), false, "added as record " + num(n),
            "it sorts after every existing record, so no record is renumbered");
      else
        add(subject_new(n), true, "added as record " + num(n),
            "it renumbers the records that sort after it: " + shifted);
    }
    for (std::size_t o = 0; o < old_.records.size(); ++o) {
      if (!new_of_old_[o]) continue;
      std::size_t n = *new_of_old_[o];
      bool renamed = old_.records[o].name != new_.records[n].name;
      // A rename that keeps the record number is compatible, because the files hold records by
      // number. Any change of number is breaking, renamed or not.
      if (renamed && o == n)
        add(subject_new(n), false, "renamed from " + shown(old_.records[o].name),
            "it keeps its record number " + num(n) + " and its fields");
      else if (renamed)
        add(subject_new(n), true,
            "renamed from " + shown(old_.records[o].name) + ", renumbered " + num(o) + " -> " +
                num(n),
            by_number(renumbering_cause(o, n)));
      else if (o != n)
        add(subject_new(n), true, "renumbered " + num(o) + " -> " + num(n),
            by_number(renumbering_cause(o, n)));
      // Fields are compared for every matched record, including ones with no rename or
      // renumbering, under the new name's subject.
      fields(old_.records[o], new_.records[n], subject_new(n));
    }
  }

  // The record's length, and whether any field that both versions share moved.
  static std::string layout_effect(const Record& a, const Record& b) {
    // Only fields matched by name on both sides count as moved. If the length is equal and no such
    // field moved, the generic sentence is used instead.
    std::vector<std::string> effects;
    if (a.length != b.length)
      effects.push_back("the record length changes from " + num(a.length) + " to " + num(b.length) +
                        " bytes");
    std::vector<std::string> moved;
    for (const Field& x : a.fields)
      for (const Field& y : b.fields)
        if (x.name == y.name && x.offset != y.offset) moved.push_back(shown(x.name));
    if (!moved.empty()) effects.push_back("the offset of " + join(moved) + " changes");
    return effects.empty() ? "the record's layout changes" : join(effects, "; ");
  }

  // Pairs fields by name, then pairs leftovers as renames by position and key. It then reports
  // removals, additions, per-field changes of the pairs, and finally the order of the shared
  // fields.
  void fields(const Record& a, const Record& b, const std::string& subject) {
    std::map<std::string, std::size_t> in_b;
    for (std::size_t i = 0; i < b.fields.size(); ++i)
      in_b[b.fields[i].name] = i;
    std::vector<std::optional<std::size_t>> b_of_a(a.fields.size()), a_of_b(b.fields.size());
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
      auto it = in_b.find(a.fields[i].name);
      if (it == in_b.end()) continue;
      b_of_a[i] = it->second;
      a_of_b[it->second] = i;
    }
    // A field that left and one that came at the same offset with the same length and key:
    // a rename, which leaves every byte where it was (a change of type is told apart below).
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
      if (b_of_a[i]) continue;
      for (std::size_t j = 0; j < b.fields.size(); ++j) {
        const Field &x = a.fields[i], &y = b.fields[j];
        if (a_of_b[j] || x.offset != y.offset || x.length != y.length || x.key != y.key ||
            x.key_number != y.key_number)
          continue;
        b_of_a[i] = j;
        a_of_b[j] = i;
        add(subject, false, "field " + shown(x.name) + " renamed to " + shown(y.name),
            "same offset and length");
        break;
      }
    }
    // Computed once per record pair and attached as the reason to every added or removed field.
    const std::string effect = layout_effect(a, b);
    for (std::size_t i = 0; i < a.fields.size(); ++i)
      if (!b_of_a[i]) add(subject, true, "field " + shown(a.fields[i].name) + " removed", effect);
    for (std::size_t j = 0; j < b.fields.size(); ++j)
      if (!a_of_b[j]) add(subject, true, "field " + shown(b.fields[j].name) + " added", effect);
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
      if (!b_of_a[i]) continue;
      const Field &x = a.fields[i], &y = b.fields[*b_of_a[i]];
      const std::string name = "field " + shown(x.name);
      // There are three cases. A different length is breaking. An equal length with the same
      // representation group is compatible. An equal length with different groups is breaking.
      if (x.type != y.type) {
        if (x.length != y.length)
          add(subject, true, name + ": type " + type_name(x.type) + " -> " + type_name(y.type),
              "its length changes from " + num(x.length) + " to " + num(y.length) + " bytes; " +
                  effect);
        else if (same_representation(x.type, y.type))
          add(subject, false, name + ": type " + type_name(x.type) + " -> " + type_name(y.type),
              "both are stored in the same bytes the same way");
        else
          add(subject, true, name + ": type " + type_name(x.type) + " -> " + type_name(y.type),
              "the stored bytes are read as a different kind of value");
      }
      if (x.dimension != y.dimension)
        add(subject, true, name + ": dimension " + num(x.dimension) + " -> " + num(y.dimension),
            x.length == y.length ? "its elements are divided differently"
                                 : "its length changes from " + num(x.length) + " to " +
                                       num(y.length) + " bytes; " + effect);
      // The key number is compared only when the field is a key in both versions. Gaining or
      // losing the key flag is reported on its own.
      if (x.key != y.key)
        add(subject, true, name + (y.key ? " becomes a key" : " is no longer a key"),
            y.key ? "existing database files hold no index for it"
                  : "the key numbers of the record change");
      else if (x.key && x.key_number != y.key_number)
        add(subject, true, name + ": key number " + num(x.key_number) + " -> " + num(y.key_number),
            "database files hold keys by key number");
    }
    // The order of the fields both versions share.
    std::vector<std::string> before, after;
    // Both lists use the new names, so a rename alone does not read as a reorder. Example: old [a,
    // b] and new [b, a] give before "a, b" and after "b, a", which differ, so the change is
    // breaking.
    for (std::size_t i = 0; i < a.fields.size(); ++i)
      if (b_of_a[i]) before.push_back(shown(b.fields[*b_of_a[i]].name));
    for (std::size_t j = 0; j < b.fields.size(); ++j)
      if (a_of_b[j]) after.push_back(shown(b.fields[j].name));
    if (before != after)
      add(subject, true, "field order " + join(before) + " -> " + join(after),
          "the offsets within the record change");
  }

  // A connection seen from its owner: the member (as a record of the new definition, or a
  // removed one of the old) and its key field's name.
  struct Link {
    // The "n" form uses the new record number for any record still present, so the old and new
    // sides key the same record alike. The "o" form keeps a removed record apart from every new
    // one.
    std::string member;  // identity: "n<number>" or "o<number>"
    std::string member_name;
    std::optional<std::string> key;
  };

  std::string identity_old(std::size_t o) const {
    return new_of_old_[o] ? "n" + num(*new_of_old_[o]) : "o" + num(o);
  }

  // Builds, per owner identity, the chain of member links on each side in connection order.
  // subject_of collects owners from both sides, so an owner with connections on only one side is
  // still visited.
  void connections() {
    std::map<std::string, std::vector<Link>> before, after;  // by owner identity
    std::map<std::string, std::string> subject_of;
    for (const Connection& c : old_.connections) {
      std::string owner = identity_old(c.owner);
      subject_of[owner] = subject_old(c.owner);
      before[owner].push_back(
          {identity_old(c.member),
           shown(new_of_old_[c.member] ? new_.records[*new_of_old_[c.member]].name
                                       : old_.records[c.member].name),
           old_.key_field_name(c)});
    }
    for (const Connection& c : new_.connections) {
      std::string owner = "n" + num(c.owner);
      subject_of[owner] = subject_new(c.owner);
      after[owner].push_back(
          {"n" + num(c.member), shown(new_.records[c.member].name), new_.key_field_name(c)});
    }
    for (const auto& [owner, subject] : subject_of) {
      // operator[] yields an empty list for an owner with no connections on that side, so every
      // link on the other side reads as added or removed.
      const std::vector<Link>& a = before[owner];
      const std::vector<Link>& b = after[owner];
      auto find = [](const std::vector<Link>& list, const std::string& member) -> const Link* {
        for (const Link& l : list)
          if (l.member == member) return &l;
        return nullptr;
      };
      // The subject always starts with "record " (7 characters), as built by subject_old and
      // subject_new.
      const std::string owner_name = subject.substr(7);  // after "record "
      // These hold only the members present on both sides, in chain order, so a reorder is
      // reported apart from additions and removals.
      std::vector<std::string> order_a, order_b;
      for (const Link& l : a) {
        const Link* other = find(b, l.member);
        if (!other) {
          add(subject, true, "connection to " + l.member_name + " removed",
              "it leaves the member chain of " + owner_name + " and the owner chain of " +
                  l.member_name);
          continue;
        }
        order_a.push_back(l.member_name);
        // Compares the optional names, so two unkeyed connections count as equal.
        if (l.key != other->key)
          add(subject, true,
              "connection to " + l.member_name + ": key " +
                  (l.key ? shown(*l.key) : std::string("(none)")) + " -> " +
                  (other->key ? shown(*other->key) : std::string("(none)")),
              "the members on the chain are kept in a different order");
      }
      for (const Link& l : b) {
        if (!find(a, l.member)) {
          add(subject, true,
              "connection to " + l.member_name + " added" +
                  (l.key ? " (key " + shown(*l.key) + ")" : std::string()),
              "it joins the member chain of " + owner_name + " and the owner chain of " +
                  l.member_name);
          continue;
        }
        order_b.push_back(l.member_name);
      }
      if (order_a != order_b)
        add(subject, true, "connection order " + join(order_a) + " -> " + join(order_b),
            "the positions on the member chain of " + owner_name + " change");
    }
  }

  const Definition& old_;
  const Definition& new_;
  // new_of_old_[o] is the new record number paired with old record o, or empty when o was removed.
  // old_of_new_ is the reverse, and match_records keeps the two consistent.
  std::vector<std::optional<std::size_t>> new_of_old_, old_of_new_;
  std::vector<std::size_t> renamed_;  // old record numbers matched by their fields
  std::vector<Change> changes_;
};

}  // namespace

std::vector<Change> compare(const Definition& before, const Definition& after) {
  return Comparison(before, after).run();
}

// Prints a subject line before the first change of each run of equal subjects, which relies on the
// sort in run(). Returns kFound when any change is breaking, so the exit status tells breaking
// from compatible.
int print_changes(const std::vector<Change>& changes, io::Console& out) {
  std::size_t breaking = 0;
  // Points into the changes vector, which is not modified while printing.
  const std::string* subject = nullptr;
  for (const Change& c : changes) {
    if (c.subject == "prefix") {
      out.print("prefix: %s: %s -- %s\n", c.breaking ? "breaking" : "compatible", c.what.c_str(),
                c.reason.c_str());
    } else {
      if (!subject || *subject != c.subject) out.print("%s:\n", c.subject.c_str());
      out.print("  %s: %s -- %s\n", c.breaking ? "breaking" : "compatible", c.what.c_str(),
                c.reason.c_str());
    }
    subject = &c.subject;
    breaking += c.breaking;
  }
  if (changes.empty())
    out.write("no changes\n");
  else
    out.print("%zu change%s: %zu breaking, %zu compatible\n", changes.size(),
              changes.size() == 1 ? "" : "s", breaking, changes.size() - breaking);
  return breaking ? kFound : kOk;
}

}  // namespace dbdtool
