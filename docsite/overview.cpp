// Planning the overview's drawings: the connected groups found by joining the ends of every
// connection, each group's records in the order of a walk from its owners, and the groups
// packed into drawings in the order of their first records.
#include "docsite/overview.h"

#include <algorithm>

#include "docsite/pages.h"

namespace docsite {

namespace {

// The connected groups, joined by union by size with path halving.
class Groups {
 public:
  explicit Groups(std::size_t records) : parent_(records), size_(records, 1) {
    for (std::uint32_t r = 0; r < records; ++r)
      parent_[r] = r;
  }
  std::uint32_t find(std::uint32_t r) {
    while (parent_[r] != r) {
      parent_[r] = parent_[parent_[r]];
      r = parent_[r];
    }
    return r;
  }
  void join(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }
  std::uint32_t size(std::uint32_t r) { return size_[find(r)]; }

 private:
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> size_;
};

// Every record of one group once, in the order of a walk that follows connections both ways:
// first from the group's records without owners, in record-number order, then from any left
// (a group whose every record is owned).
void walk_group(const Schema& schema, const Neighbours& neighbours,
                std::span<const std::uint32_t> members, std::vector<bool>& seen,
                std::vector<std::uint32_t>& order) {
  auto visit_from = [&](std::uint32_t root) {
    if (seen[root]) return;
    seen[root] = true;
    std::size_t next = order.size();
    order.push_back(root);
    for (; next < order.size(); ++next) {
      const std::uint32_t r = order[next];
      for (std::uint32_t c : neighbours.members_of[r]) {
        const std::uint32_t other = schema.connections[c].member;
        if (!seen[other]) {
          seen[other] = true;
          order.push_back(other);
        }
      }
      for (std::uint32_t c : neighbours.owners_of[r]) {
        const std::uint32_t other = schema.connections[c].owner;
        if (!seen[other]) {
          seen[other] = true;
          order.push_back(other);
        }
      }
    }
  };
  for (std::uint32_t r : members)
    if (neighbours.owners_of[r].empty()) visit_from(r);
  for (std::uint32_t r : members)
    visit_from(r);
}

}  // namespace

Overview plan_overview(const Schema& schema, const Neighbours& neighbours) {
  const auto records = static_cast<std::uint32_t>(schema.records.size());
  Groups groups(records);
  for (const Connection& c : schema.connections)
    groups.join(c.owner, c.member);
  // The records of each group together, groups in the order of their first records: a count
  // per group, running sums, then each record in its group's place.
  std::vector<std::uint32_t> group_index(records, records);  // by group root
  std::vector<std::uint32_t> group_start;
  for (std::uint32_t r = 0; r < records; ++r) {
    const std::uint32_t root = groups.find(r);
    if (group_index[root] == records) {
      group_index[root] = static_cast<std::uint32_t>(group_start.size());
      group_start.push_back(groups.size(root));
    }
  }
  std::uint32_t sum = 0;
  for (std::uint32_t& s : group_start) {
    const std::uint32_t size = s;
    s = sum;
    sum += size;
  }
  group_start.push_back(sum);
  std::vector<std::uint32_t> by_group(records);
  std::vector<std::uint32_t> next(group_start.begin(), group_start.end() - 1);
  for (std::uint32_t r = 0; r < records; ++r)
    by_group[next[group_index[groups.find(r)]]++] = r;

  Overview overview;
  overview.order.reserve(records);
  overview.drawing_of.assign(records, 0);
  overview.start.push_back(0);
  std::vector<bool> seen(records, false);
  std::uint32_t in_drawing = 0;
  // The drawing being filled ends before the record at `at` in `order`.
  auto close_drawing = [&](std::size_t at) {
    if (in_drawing == 0) return;
    overview.start.push_back(static_cast<std::uint32_t>(at));
    in_drawing = 0;
  };
  for (std::size_t g = 0; g + 1 < group_start.size(); ++g) {
    std::span<const std::uint32_t> members(by_group.data() + group_start[g],
                                           group_start[g + 1] - group_start[g]);
    const auto size = static_cast<std::uint32_t>(members.size());
    // A group that does not fit beside the drawing's records starts a new drawing.
    if (in_drawing + size > kRecordsPerDrawing) close_drawing(overview.order.size());
    const std::size_t first = overview.order.size();
    walk_group(schema, neighbours, members, seen, overview.order);
    for (std::size_t i = first; i < overview.order.size(); ++i) {
      if (in_drawing == kRecordsPerDrawing) close_drawing(i);
      if (in_drawing == 0) {
        overview.group.push_back(static_cast<std::uint32_t>(g));
        overview.group_size.push_back(size);
      }
      overview.drawing_of[overview.order[i]] =
          static_cast<std::uint32_t>(overview.start.size() - 1);
      ++in_drawing;
    }
  }
  close_drawing(overview.order.size());
  return overview;
}

}  // namespace docsite
