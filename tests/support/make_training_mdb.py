#!/usr/bin/env python3
"""Writes the training data base fixture: a small Access data base file in
the 2 KB-page format of the older engine, with the three tables the training
report reads (Users, UserCourseInfo, Courses) and the system catalog that
names them.

No program that runs here writes this format (the Debian and npm packages of
this system only read it), so the file is laid out page by page as the
format's published description gives it (the MDB Tools package's HACKING.md):

  page 0  the data base definition page: the format's signature, engine
          version 0, the key that marks the file as not encrypted and an
          empty password
  page 1  a data page holding the usage maps of the four tables
  page 2  the definition of the catalog MSysObjects (always page 2)
  page 3  the catalog's rows: one per table, its definition page as Id
  page 4+ for each table its definition page, then one data page of rows

Usage: make_training_mdb.py OUTPUT.mdb
The file it writes is kept as tests/reports/fixtures/QuennickStudentRecords.mdb;
run the script again to make it anew (the output is the same every time).
"""
import datetime
import struct
import sys

PAGE = 2048

LONG, INT, DATETIME, TEXT, OLE = 0x04, 0x03, 0x08, 0x0A, 0x0B
FIXED_SIZE = {LONG: 4, INT: 2, DATETIME: 8}


def ole_date(text):
    """An OLE date: days since 30 December 1899, the time as the fraction."""
    t = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    delta = t - datetime.datetime(1899, 12, 30)
    return delta.days + delta.seconds / 86400.0


class Table:
    def __init__(self, name, columns, rows, system=False):
        self.name = name
        self.columns = columns  # (name, type, size)
        self.rows = rows
        self.system = system


def data_page(tdef_page, rows):
    """A data page of rows, stored from the end of the page upwards."""
    page = bytearray(PAGE)
    page[0], page[1] = 0x01, 0x01
    struct.pack_into("<I", page, 4, tdef_page)
    struct.pack_into("<H", page, 8, len(rows))
    pos = PAGE
    for i, row in enumerate(rows):
        pos -= len(row)
        page[pos:pos + len(row)] = row
        struct.pack_into("<H", page, 10 + 2 * i, pos)
    free = pos - (10 + 2 * len(rows))
    assert free >= 0, "rows do not fit one page"
    struct.pack_into("<H", page, 2, free)
    return bytes(page)


def pack_row(table, values):
    """One row: the column count, the fixed columns, the variable ones, the
    end-of-data offset, the variable offsets last to first, their count and
    the not-null mask. Rows stay below 256 bytes (no jump table)."""
    cols = table.columns
    fixed = [i for i, c in enumerate(cols) if c[1] in FIXED_SIZE]
    var = [i for i, c in enumerate(cols) if c[1] not in FIXED_SIZE]
    row = bytearray([len(cols)])
    for i in fixed:
        kind = cols[i][1]
        v = values[i]
        if v is None:
            row += bytes(FIXED_SIZE[kind])
        elif kind == LONG:
            row += struct.pack("<i", v)
        elif kind == INT:
            row += struct.pack("<h", v)
        else:
            row += struct.pack("<d", ole_date(v))
    offsets = []
    for i in var:
        offsets.append(len(row))
        if values[i] is not None:
            row += values[i].encode("cp1252")
    eod = len(row)
    row.append(eod)
    for off in reversed(offsets):
        row.append(off)
    row.append(len(var))
    mask = bytearray((len(cols) + 7) // 8)
    for i, v in enumerate(values):
        if v is not None:
            mask[i // 8] |= 1 << (i % 8)
    row += mask
    assert len(row) < 256
    return bytes(row)


def tdef_page(table, used_map, free_map):
    """The definition page of a table: its counts, the pointers to its two
    usage maps, one entry per column and the column names."""
    cols = table.columns
    body = bytearray()
    var_index = 0
    fixed_offset = 0
    for num, (name, kind, size) in enumerate(cols):
        is_fixed = kind in FIXED_SIZE
        entry = bytearray(18)
        entry[0] = kind
        struct.pack_into("<H", entry, 1, num)
        struct.pack_into("<H", entry, 3, 0 if is_fixed else var_index)
        struct.pack_into("<H", entry, 5, num)
        if kind == TEXT:
            struct.pack_into("<H", entry, 7, 0x409)  # general sort order
            struct.pack_into("<H", entry, 9, 0x4E4)  # code page 1252
        entry[13] = (0x01 if is_fixed else 0x00) | 0x02  # fixed; may be null
        struct.pack_into("<H", entry, 14, fixed_offset if is_fixed else 0)
        struct.pack_into("<H", entry, 16, FIXED_SIZE.get(kind, size))
        if is_fixed:
            fixed_offset += FIXED_SIZE[kind]
        else:
            var_index += 1
        body += entry
    for name, _, _ in cols:
        body += bytes([len(name)]) + name.encode("ascii")
    body += b"\xff\xff"  # no variable column maps follow
    head = bytearray(43)
    head[0], head[1] = 0x02, 0x01
    head[2:4] = b"VC"
    struct.pack_into("<I", head, 4, 0)  # no next definition page
    struct.pack_into("<I", head, 12, len(table.rows))
    head[20] = 0x53 if table.system else 0x4E
    struct.pack_into("<H", head, 21, len(cols))
    struct.pack_into("<H", head, 23, sum(1 for c in cols if c[1] not in FIXED_SIZE))
    struct.pack_into("<H", head, 25, len(cols))
    struct.pack_into("<I", head, 27, 0)  # no indexes
    struct.pack_into("<I", head, 31, 0)
    struct.pack_into("<I", head, 35, used_map)
    struct.pack_into("<I", head, 39, free_map)
    struct.pack_into("<I", head, 8, len(head) + len(body) - 8)
    page = bytearray(PAGE)
    page[:len(head) + len(body)] = head + body
    return bytes(page)


def usage_map(pages):
    """A usage map of type 0: start page 0 and one bit per page."""
    bits = bytearray(16)
    for p in pages:
        bits[p // 8] |= 1 << (p % 8)
    return bytes([0]) + struct.pack("<I", 0) + bytes(bits)


def definition_page():
    page = bytearray(PAGE)
    page[0:4] = b"\x00\x01\x00\x00"
    page[4:20] = b"Standard Jet DB\x00"
    struct.pack_into("<I", page, 0x14, 0)  # the older engine's version
    struct.pack_into("<I", page, 0x3E, 0x4EBC8AFB)  # key 0 once unmasked: not encrypted
    key = [0x86, 0xFB, 0xEC, 0x37, 0x5D, 0x44, 0x9C, 0xFA, 0xC6, 0x5E, 0x28, 0xE6, 0x13, 0xB6]
    page[0x42:0x42 + len(key)] = bytes(key)  # the empty password, masked
    return bytes(page)


def build():
    users = Table("Users", [("ID", LONG, 4), ("UserName", TEXT, 50), ("FirstName", TEXT, 50),
                            ("LastName", TEXT, 50)],
                  [[1, "42", "Tobin", "Varrow"], [2, "0043", "Ada", "Quill"], [3, "77", "Al", "Lee"],
                   [4, "9", "Ben", "Noor"], [5, "88", "No", "Course"]])
    courses = Table("Courses", [("ID", LONG, 4), ("CourseName", TEXT, 50)],
                    [[10, "ESD basics"], [11, "ESD refresher"]])
    done = Table("UserCourseInfo", [("UserID", LONG, 4), ("CourseID", LONG, 4), ("DateLastCompleted", DATETIME, 8)],
                 [[1, 10, "2026-03-15 00:00:00"],   # Varrow: two courses, the later expiry counts
                  [1, 11, "2026-05-01 10:30:00"],
                  [2, 10, "2026-04-01 00:00:00"],   # Quill: user name "0043" is her ID part
                  [3, 10, "2026-06-01 00:00:00"],   # Lee: no ID 77, matched by the names
                  [4, 10, "2000-06-01 00:00:00"],   # before 2001: not taken
                  [5, 99, "2026-06-01 00:00:00"],   # a course that does not exist
                  [4, 11, None]])                   # never completed
    tables = [users, done, courses]
    # Pages: 0 definition, 1 usage maps, 2 catalog definition, 3 catalog
    # rows, then a definition page and a data page per table.
    tdef_of = {t.name: 4 + 2 * k for k, t in enumerate(tables)}
    catalog = Table("MSysObjects", [("Id", LONG, 4), ("Name", TEXT, 128), ("Type", INT, 2), ("Flags", LONG, 4),
                                    ("LvProp", OLE, 0)],
                    [[tdef_of[t.name], t.name, 1, 0, None] for t in tables], system=True)
    maps = []
    pages = [None] * (4 + 2 * len(tables))
    pages[0] = definition_page()

    def add_maps(data_pg):
        maps.append(usage_map([data_pg]))
        maps.append(usage_map([data_pg]))
        n = len(maps)
        return (1 << 8) | (n - 2), (1 << 8) | (n - 1)

    used, free = add_maps(3)
    pages[2] = tdef_page(catalog, used, free)
    pages[3] = data_page(2, [pack_row(catalog, r) for r in catalog.rows])
    for t in tables:
        tp = tdef_of[t.name]
        used, free = add_maps(tp + 1)
        pages[tp] = tdef_page(t, used, free)
        pages[tp + 1] = data_page(tp, [pack_row(t, r) for r in t.rows])
    pages[1] = data_page(0, maps)
    return b"".join(pages)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(build())
