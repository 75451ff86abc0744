// The overview of a schema: its records cut into drawings of at most kRecordsPerDrawing
// records, connected records together where they fit, so that every drawing is legible at any
// size of schema. Records that are connected go into one drawing when their group fits (small
// groups share one), and a larger group is cut into drawings in the order a walk from its first
// owner reaches its records, so that neighbours mostly share a drawing; the drawings link the
// ones their records are connected to. Planned once for the site, in time linear in the
// records and connections, and the same for the same schema on every machine.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "docsite/model.h"

namespace docsite {

struct Neighbours;

constexpr std::uint32_t kRecordsPerDrawing = 24;

struct Overview {
  std::vector<std::uint32_t> order;       // record numbers, drawing by drawing
  std::vector<std::uint32_t> start;       // drawing d holds order[start[d], start[d + 1])
  std::vector<std::uint32_t> drawing_of;  // by record number
  // Of each drawing's first record: its connected group (numbered in the order of their first
  // records) and how many records that group has.
  std::vector<std::uint32_t> group;
  std::vector<std::uint32_t> group_size;

  std::size_t drawings() const { return start.empty() ? 0 : start.size() - 1; }
  std::span<const std::uint32_t> records_of(std::size_t drawing) const {
    return std::span<const std::uint32_t>(order).subspan(start[drawing],
                                                         start[drawing + 1] - start[drawing]);
  }
};

Overview plan_overview(const Schema& schema, const Neighbours& neighbours);

}  // namespace docsite
