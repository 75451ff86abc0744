#!/usr/bin/env python3
"""Prints the layout of a definition file through libdbd with ctypes and no compiled glue:
the same lines as layout.c. The library is found by its SONAME (libdbd.so.1), or at the path
in the environment variable LIBDBD.
Usage: layout.py FILE.dbd"""
import ctypes
import os
import sys


class String(ctypes.Structure):
    _fields_ = [("data", ctypes.c_char_p), ("length", ctypes.c_size_t)]

    def text(self):
        return ctypes.string_at(self.data, self.length).decode("latin-1")


class Diagnostic(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("rule", ctypes.c_char_p), ("table", ctypes.c_char_p),
                ("entry", ctypes.c_size_t), ("offset", ctypes.c_size_t),
                ("error_number", ctypes.c_int), ("text", ctypes.c_char * 200)]


class Record(ctypes.Structure):
    _fields_ = [("name", String), ("number", ctypes.c_uint16), ("length", ctypes.c_uint16),
                ("field_count", ctypes.c_uint16), ("key_count", ctypes.c_uint16),
                ("owner_count", ctypes.c_uint16), ("member_count", ctypes.c_uint16)]


class Field(ctypes.Structure):
    _fields_ = [("name", String), ("type_name", String), ("record", ctypes.c_uint16),
                ("index", ctypes.c_uint16), ("type", ctypes.c_uint8), ("is_key", ctypes.c_uint8),
                ("key_number", ctypes.c_uint16), ("element_size", ctypes.c_uint16),
                ("dimension", ctypes.c_uint16), ("length", ctypes.c_uint16),
                ("offset", ctypes.c_uint16)]


def load():
    lib = ctypes.CDLL(os.environ.get("LIBDBD", "libdbd.so.1"))
    handle = ctypes.c_void_p
    lib.dbd_open_file.argtypes = [ctypes.c_char_p, ctypes.c_uint, ctypes.c_void_p,
                                  ctypes.POINTER(handle), ctypes.POINTER(Diagnostic)]
    lib.dbd_open_file.restype = ctypes.c_int
    lib.dbd_close.argtypes = [handle]
    lib.dbd_version_number.restype = ctypes.c_ulong
    lib.dbd_format_version.restype = ctypes.c_char_p
    lib.dbd_prefix.argtypes = [handle]
    lib.dbd_prefix.restype = String
    lib.dbd_record_count.argtypes = [handle]
    lib.dbd_record_count.restype = ctypes.c_uint16
    lib.dbd_record_at.argtypes = [handle, ctypes.c_uint16]
    lib.dbd_record_at.restype = Record
    lib.dbd_field_at.argtypes = [handle, ctypes.c_uint16, ctypes.c_uint16]
    lib.dbd_field_at.restype = Field
    return lib, handle


def main():
    if len(sys.argv) != 2:
        print("usage: layout.py FILE.dbd", file=sys.stderr)
        return 2
    lib, handle_type = load()
    schema = handle_type()
    why = Diagnostic()
    if lib.dbd_open_file(sys.argv[1].encode(), 0, None, ctypes.byref(schema), ctypes.byref(why)):
        print(f"{sys.argv[1]}: {why.text.decode()}", file=sys.stderr)
        return 1
    print(f"libdbd {lib.dbd_version_number()}, format {lib.dbd_format_version().decode()}, "
          f"prefix {lib.dbd_prefix(schema).text()}")
    for n in range(lib.dbd_record_count(schema)):
        r = lib.dbd_record_at(schema, n)
        print(f"record {r.number} {r.name.text()} {r.length} {r.owner_count} {r.member_count} "
              f"{r.field_count}")
        for i in range(r.field_count):
            f = lib.dbd_field_at(schema, n, i)
            print(f"field {r.name.text()}|{f.name.text()}|{f.type_name.text()}|{f.length}|"
                  f"{f.dimension}|{'Yes' if f.is_key else 'No'}|{f.key_number}")
    lib.dbd_close(schema)
    return 0


if __name__ == "__main__":
    sys.exit(main())
