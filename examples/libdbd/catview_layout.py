#!/usr/bin/env python3
"""The lines examples/libdbd's programs print, worked out from CATVIEW's listing of the same
file: its prefix, its record table (number, name, length and the totals of owners, members and
fields) and its field table, each field given to the record whose run of fields holds it.
Usage: catview_layout.py < CATVIEW-OUTPUT"""
import sys

lines = sys.stdin.read().splitlines()
prefix = next(l for l in lines if l.startswith("Database Prefix:")).split('"')[1]
out = [f"libdbd 10000, format 1.03, prefix {prefix}"]


def table(header):
    """The rows under the header line that starts so, up to the blank line."""
    at = next(i for i, l in enumerate(lines) if l.startswith(header)) + 2
    rows = []
    while at < len(lines) and lines[at].strip():
        rows.append(lines[at])
        at += 1
    return rows


fields = [(row[7:39].strip(), row[39:53].strip(), row[53:].split())
          for row in table("Number Field Name")]
for row in table("Number Record Name"):
    number, name, length, own, _, mem, _, fld, first = row.split()
    out.append(f"record {number} {name} {length} {own} {mem} {fld}")
    for field, ftype, (flen, dim, key, nbr) in fields[int(first):int(first) + int(fld)]:
        out.append(f"field {name}|{field}|{ftype}|{flen}|{dim}|{key}|{nbr}")
print("\n".join(out))
