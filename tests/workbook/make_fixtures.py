#!/usr/bin/python3
"""Builds the workbook files the reader tests open.

Usage: make_fixtures.py OUTPUT_FOLDER

Ordinary workbooks come from openpyxl (.xlsx) and xlwt (.xls); the cases those
libraries cannot make (inline strings, cached formula values, odd package
layouts, hand-split shared-string records, encryption markers, zip bombs) are
put together byte by byte here. Nothing binary is kept in the repository.
"""

import os
import random
import struct
import sys
import zipfile
import zlib

import openpyxl
import xlwt
from xlwt.CompoundDoc import XlsDoc

OUT = sys.argv[1]

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
REL_TYPE = REL_NS + "/"
STRICT_REL_TYPE = "http://purl.oclc.org/ooxml/officeDocument/relationships/"


def path(name):
    return os.path.join(OUT, name)


# ---------------------------------------------------------------- .xlsx ----

def basic_xlsx():
    book = openpyxl.Workbook()
    numbers = book.active
    numbers.title = "Numbers"
    numbers.append(["Mobile", "Message"])
    numbers.append([441234567890123, "Hello"])
    numbers.append([447700900123.0, "O'Brien"])
    numbers.append([0.1, None])
    numbers.append([True, False])
    numbers.append([-12.5, "00441234"])
    numbers.append(["=1+1", "日本語 текст Ελληνικά"])
    gap = book.create_sheet("Gap")
    gap["C3"] = "x"
    gap["E7"] = 5
    book.create_sheet("Empty")
    other = book.create_sheet("Ünïcödé 表")
    other["A1"] = "Привет"
    other["A2"] = "مرحبا"
    book.save(path("basic.xlsx"))


# Numbers a double cannot hold digit for digit, and fractions.
BIG_NUMBERS = [12345678901234567890, 2 ** 53, 2 ** 53 - 1, 4.4770090012e25, 0.1 + 0.2, 447700900123.25]


def big_numbers():
    book = openpyxl.Workbook()
    for value in BIG_NUMBERS:
        book.active.append([value])
    book.save(path("big_numbers.xlsx"))
    old = xlwt.Workbook()
    sheet = old.add_sheet("Sheet1")
    for r, value in enumerate(BIG_NUMBERS):
        sheet.write(r, 0, float(value))
    old.save(path("big_numbers.xls"))


def write_package(name, parts, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path(name), "w", compression) as package:
        for part, text in parts.items():
            package.writestr(part, text.encode("utf-8") if isinstance(text, str) else text)


def content_types():
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/></Types>')


def relationships(entries):
    body = "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % entry for entry in entries)
    return '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">%s</Relationships>' % (PKG_REL_NS, body)


def sheet(rows_xml, dimension=None):
    dim = '<dimension ref="%s"/>' % dimension if dimension else ""
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<worksheet xmlns="%s" xmlns:r="%s">%s<sheetData>%s</sheetData></worksheet>'
            % (MAIN_NS, REL_NS, dim, rows_xml))


def minimal_package(sheet_xml, shared=None):
    parts = {
        "[Content_Types].xml": content_types(),
        "_rels/.rels": relationships([("rId1", REL_TYPE + "officeDocument", "xl/workbook.xml")]),
        "xl/workbook.xml": ('<?xml version="1.0"?><workbook xmlns="%s" xmlns:r="%s"><sheets>'
                            '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN_NS, REL_NS)),
        "xl/_rels/workbook.xml.rels": relationships(
            [("rId1", REL_TYPE + "worksheet", "worksheets/sheet1.xml")]
            + ([("rId2", REL_TYPE + "sharedStrings", "sharedStrings.xml")] if shared is not None else [])),
        "xl/worksheets/sheet1.xml": sheet_xml,
    }
    if shared is not None:
        parts["xl/sharedStrings.xml"] = shared
    return parts


def handmade_xlsx():
    """What openpyxl never writes: inline strings, cached formula results,
    rows and cells without references, rows out of order, rich and phonetic
    runs, escapes, a prefixed main namespace, absolute and dotted targets,
    strict relationship types, a chart sheet, a wrong <dimension>."""
    workbook = ('<?xml version="1.0" encoding="UTF-8"?>'
                '<x:workbook xmlns:x="%s" xmlns:rel="%s"><x:sheets>'
                '<x:sheet name="Inline" sheetId="1" rel:id="rId3"/>'
                '<x:sheet name="Chart" sheetId="2" rel:id="rId9"/>'
                '<x:sheet name="NoRefs" sheetId="3" rel:id="rId4"/>'
                '<x:sheet name="Unordered" sheetId="4" rel:id="rId5"/>'
                '<x:sheet name="Formulas" sheetId="5" rel:id="rId6"/>'
                '</x:sheets></x:workbook>' % (MAIN_NS, REL_NS))
    shared = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s" count="6" uniqueCount="6">'
              '<si><t>plain</t></si>'
              '<si><r><rPr><b/></rPr><t>Ri</t></r><r><t>ch</t></r><rPh sb="0" eb="1"><t>ふりがな</t></rPh></si>'
              '<si><t>line1_x000D_\nline2</t></si>'
              '<si><t>_x005F_x0041_</t></si>'
              '<si><t/></si>'
              '<si><t xml:space="preserve">  spaced  </t></si>'
              '</sst>' % MAIN_NS)
    inline = sheet(
        '<row r="2">'
        '<c r="B2" t="inlineStr"><is><t>inline Ünï 表</t></is></c>'
        '<c r="C2" t="s"><v>1</v></c>'
        '<c r="D2"><v>4.47700900123E11</v></c>'
        '<c r="E2" t="n"><v>441234567890123</v></c>'
        '<c r="F2"><v>3.5</v></c></row>'
        '<row r="3">'
        '<c r="B3" t="b"><v>1</v></c><c r="C3" t="b"><v>0</v></c>'
        '<c r="D3" t="e"><v>#N/A</v></c><c r="E3" t="s"><v>2</v></c><c r="F3" t="s"><v>3</v></c>'
        '<c r="G3" t="s"><v>5</v></c><c r="H3" t="s"><v>4</v></c></row>'
        '<row r="4"><c r="B4" s="1"/></row>'
        '<row r="9"><c r="I9" s="1"/></row>',
        dimension="A1:Z99")
    norefs = sheet(
        '<row><c t="inlineStr"><is><t>a</t></is></c><c><v>1</v></c></row>'
        '<row/>'
        '<row><c r="C3"><v>2</v></c><c><v>3</v></c></row>')
    unordered = sheet('<row r="3"><c r="A3"><v>3</v></c></row><row r="1"><c r="B1" t="s"><v>0</v></c></row>')
    formulas = sheet(
        '<row r="1">'
        '<c r="A1"><f>1+1</f><v>2</v></c>'
        '<c r="B1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>'
        '<c r="C1" t="b"><f>TRUE()</f><v>1</v></c>'
        '<c r="D1" t="e"><f>1/0</f><v>#DIV/0!</v></c>'
        '<c r="E1"><f>NOW()</f></c>'
        '<c r="F1" t="str"><f>""</f><v></v></c></row>')
    write_package("handmade.xlsx", {
        "[Content_Types].xml": content_types(),
        "_rels/.rels": relationships([("rId1", REL_TYPE + "officeDocument", "/xl/workbook.xml")]),
        "xl/workbook.xml": workbook,
        "xl/_rels/workbook.xml.rels": relationships([
            ("rId3", REL_TYPE + "worksheet", "worksheets/inline.xml"),
            ("rId4", REL_TYPE + "worksheet", "/xl/worksheets/norefs.xml"),
            ("rId5", REL_TYPE + "worksheet", "./worksheets/../worksheets/unordered.xml"),
            ("rId6", STRICT_REL_TYPE + "worksheet", "worksheets/formulas.xml"),
            ("rId7", STRICT_REL_TYPE + "sharedStrings", "sharedStrings.xml"),
            ("rId9", REL_TYPE + "chartsheet", "chartsheets/sheet1.xml"),
        ]),
        "xl/sharedStrings.xml": shared,
        "xl/worksheets/inline.xml": inline,
        "xl/worksheets/norefs.xml": norefs,
        "xl/worksheets/unordered.xml": unordered,
        "xl/worksheets/formulas.xml": formulas,
    })


def broken_xlsx():
    # The sheet breaks off inside a cell: found when the sheet is read.
    write_package("broken_sheet.xlsx", minimal_package(sheet('<row r="1"><c r="A1"><v>1</v></c></row>')[:-40]))
    # The workbook part itself is not XML: found on opening.
    parts = minimal_package(sheet(""))
    parts["xl/workbook.xml"] = '<?xml version="1.0"?><workbook><sheets><sheet name="a" </sheets>'
    write_package("broken_workbook.xlsx", parts)
    # A shared text index that points nowhere.
    write_package("bad_index.xlsx", minimal_package(
        sheet('<row r="1"><c r="A1" t="s"><v>7</v></c></row>'),
        '<?xml version="1.0"?><sst xmlns="%s"><si><t>only</t></si></sst>' % MAIN_NS))


def other_zip_files():
    write_package("not_a_workbook.xlsx", {"hello.txt": "just a zip"})
    rng = random.Random(20240501)
    with open(path("random.xlsx"), "wb") as out:
        out.write(bytes(rng.getrandbits(8) for _ in range(4096)))
    basic = open(path("basic.xlsx"), "rb").read()
    with open(path("truncated.xlsx"), "wb") as out:
        out.write(basic[:len(basic) // 2])


def zip_bomb(name, declared_size):
    """A package whose sheet unpacks to just over 1 GiB of blanks after a
    valid start, made of one compressed 1 MiB block repeated, so it is about
    a megabyte on disk. `declared_size` is what the headers claim."""
    head = ('<?xml version="1.0"?><worksheet xmlns="%s"><sheetData>' % MAIN_NS).encode()
    small = minimal_package("")
    del small["xl/worksheets/sheet1.xml"]
    repeated_part(name, small, "xl/worksheets/sheet1.xml", head, b" ", 1 << 20, 1025, b"", declared_size)


def shared_strings_bomb(name):
    """About a megabyte on disk whose shared texts unpack to 1 GiB of empty
    <si/> entries: within the part limit, but 200 million entries to keep."""
    head = ('<?xml version="1.0"?><sst xmlns="%s">' % MAIN_NS).encode()
    small = minimal_package(sheet('<row r="1"><c r="A1" t="s"><v>0</v></c></row>'), "")
    del small["xl/sharedStrings.xml"]
    unit = b"<si/>"
    repeated_part(name, small, "xl/sharedStrings.xml", head, unit, (1 << 20) // len(unit), 1000, b"</sst>", None)


def repeated_part(name, small, part_name, head, unit, units_per_block, blocks, tail, declared_size):
    """A package of the `small` parts and one part made of `head`, a block of
    `units_per_block` units repeated `blocks` times and `tail`, compressed
    block by block so the file stays small."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    start = compressor.compress(head) + compressor.flush(zlib.Z_FULL_FLUSH)
    # After a full flush the compressor starts afresh, so each block
    # compresses to the same bytes.
    block = compressor.compress(unit * units_per_block) + compressor.flush(zlib.Z_FULL_FLUSH)
    again = compressor.compress(unit * units_per_block) + compressor.flush(zlib.Z_FULL_FLUSH)
    assert block == again
    deflated = start + block * blocks + compressor.compress(tail) + compressor.flush(zlib.Z_FINISH)
    crc = 0
    if declared_size is None:
        crc = zlib.crc32(head)
        data = unit * units_per_block
        for _ in range(blocks):
            crc = zlib.crc32(data, crc)
        crc = zlib.crc32(tail, crc)
        declared_size = len(head) + len(unit) * units_per_block * blocks + len(tail)

    # The other parts go through zipfile; the big entry is appended by hand.
    entries = []
    body = b""
    for part, text in small.items():
        data = text.encode()
        packed = zlib.compress(data)[2:-4]
        entries.append((part.encode(), 8, zlib.crc32(data), len(packed), len(data), len(body)))
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, zlib.crc32(data), len(packed), len(data),
                            len(part), 0) + part.encode() + packed
    part = part_name.encode()
    entries.append((part, 8, crc, len(deflated), declared_size, len(body)))
    body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(deflated), declared_size,
                        len(part), 0) + part + deflated
    directory = b""
    for part, method, crc, packed_size, size, offset in entries:
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc, packed_size, size,
                                 len(part), 0, 0, 0, 0, 0, offset) + part
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), len(body), 0)
    with open(path(name), "wb") as out:
        out.write(body + directory + end)


# ----------------------------------------------------------------- .xls ----

LONG_TEXTS = ["a" * 3000, "ü" * 5000, "表" * 6000, "x" * 255, "y" * 256, "ab表" * 4000, "O'Brien " * 1000]


def basic_xls():
    book = xlwt.Workbook(encoding="utf-8")
    numbers = book.add_sheet("Numbers")
    rows = [["Mobile", "Message"],
            [441234567890123, "Hello"],
            [447700900123.0, "O'Brien"],
            [12, 3.14],
            [0.1, -12.5],
            [True, False],
            ["00441234", "日本語 текст Ελληνικά"]]
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            numbers.write(r, c, value)
    numbers.write(7, 0, xlwt.Formula("1+1"))
    long_sheet = book.add_sheet("Long")
    for r, text in enumerate(LONG_TEXTS):
        long_sheet.write(r, 0, text)
        long_sheet.write(r, 1, "after %d" % r)
    gap = book.add_sheet("Gap")
    gap.write(2, 2, "x")
    gap.write(6, 4, 5)
    book.add_sheet("Empty")
    other = book.add_sheet("Ünïcödé 表")
    other.write(0, 0, "Привет")
    other.write(1, 0, "مرحبا")
    book.save(path("basic.xls"))
    data = open(path("basic.xls"), "rb").read()
    with open(path("truncated.xls"), "wb") as out:
        out.write(data[:len(data) // 2])
    # A compound-file directory that loops: the root entry is its own left
    # sibling's parent and the Workbook entry its left sibling (found by fuzzing).
    looping = bytearray(data)
    directory = (struct.unpack_from("<I", looping, 0x30)[0] + 1) * 512
    struct.pack_into("<I", looping, directory + 68, 1)
    with open(path("loop_directory.xls"), "wb") as out:
        out.write(looping)


def rec(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def bof(kind):
    return rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))


EOF_RECORD = rec(0x000A)


def short_string(text):
    return struct.pack("<BB", len(text), 0) + text.encode("latin-1")


def unicode_string(text):
    try:
        return struct.pack("<HB", len(text), 0) + text.encode("latin-1")
    except UnicodeEncodeError:
        return struct.pack("<HB", len(text), 1) + text.encode("utf-16-le")


def handmade_sst():
    """The shared strings, split across CONTINUE records at the awkward places."""
    sst = struct.pack("<II", 20, 7)
    sst += struct.pack("<HB", 5, 0) + b"short"                            # 0
    sst += struct.pack("<HBH", 10, 0x08, 2) + b"RichString" + b"\x00" * 4  # 1: rich, runs split
    cont1 = b"\x00" * 4
    cont1 += struct.pack("<HBI", 3, 0x04, 6) + b"Ext" + b"\x01\x02"        # 2: phonetic data split
    cont2 = b"\x03\x04\x05\x06"
    cont2 += struct.pack("<HB", 6, 0) + b"abc"                             # 3: 8-bit, then 16-bit
    cont3 = b"\x01" + "表表表".encode("utf-16-le")
    cont3 += struct.pack("<HB", 4, 1) + "表x".encode("utf-16-le")          # 4: 16-bit, then 8-bit
    cont4 = b"\x00" + b"yz"
    cont4 += struct.pack("<HB", 0, 0)                                      # 5: empty
    cont4 += struct.pack("<HB", 8, 0)                                      # 6: header ends its record
    cont5 = b"\x00" + b"boundary"
    return (rec(0x00FC, sst) + rec(0x003C, cont1) + rec(0x003C, cont2) + rec(0x003C, cont3)
            + rec(0x003C, cont4) + rec(0x003C, cont5))


HANDMADE_STRINGS = ["short", "RichString", "Ext", "abc表表表", "表xyz", "", "boundary"]


def cell(kind, row, column, data):
    return rec(kind, struct.pack("<HHH", row, column, 15) + data)


def rk_int(value):
    return ((value << 2) | 2) & 0xFFFFFFFF


def handmade_cells_sheet():
    out = bof(0x0010)
    out += rec(0x0200, struct.pack("<IIHHH", 0, 1000, 0, 200, 0))  # a DIMENSIONS that lies
    for column in range(7):
        out += cell(0x00FD, 0, column, struct.pack("<I", column))
    out += cell(0x0204, 1, 0, unicode_string("label8"))
    out += cell(0x0204, 1, 1, unicode_string("ラベル"))
    out += cell(0x027E, 2, 0, struct.pack("<I", rk_int(12345)))
    out += cell(0x027E, 2, 1, struct.pack("<I", rk_int(314) | 1))
    out += cell(0x027E, 2, 2, struct.pack("<I", 0x3FE00000))  # 0.5 as a shortened double
    out += cell(0x027E, 2, 3, struct.pack("<I", rk_int(-7)))
    out += rec(0x00BD, struct.pack("<HH", 3, 1) + b"".join(struct.pack("<HI", 15, rk_int(v)) for v in (1, 2, 3))
               + struct.pack("<H", 3))
    out += cell(0x0203, 4, 0, struct.pack("<d", 441234567890123.0))
    out += cell(0x0203, 4, 1, struct.pack("<d", 447700900123.0))
    out += cell(0x0203, 4, 2, struct.pack("<d", 0.1))
    out += cell(0x0205, 5, 0, struct.pack("<BB", 1, 0))
    out += cell(0x0205, 5, 1, struct.pack("<BB", 0, 0))
    out += cell(0x0205, 5, 2, struct.pack("<BB", 0x2A, 1))
    out += cell(0x0205, 5, 3, struct.pack("<BB", 0x07, 1))

    def formula(column, result):
        return cell(0x0006, 6, column, result + struct.pack("<HIH", 0, 0, 0))

    out += formula(0, struct.pack("<d", 42.0))
    out += formula(1, struct.pack("<BBBBBBH", 0, 0, 0, 0, 0, 0, 0xFFFF))
    out += rec(0x04BC, b"\x00" * 10)  # SHRFMLA between a formula and its text
    out += rec(0x0207, unicode_string("fx text"))
    out += formula(2, struct.pack("<BBBBBBH", 1, 0, 1, 0, 0, 0, 0xFFFF))
    out += formula(3, struct.pack("<BBBBBBH", 2, 0, 0x17, 0, 0, 0, 0xFFFF))
    out += formula(4, struct.pack("<BBBBBBH", 3, 0, 0, 0, 0, 0, 0xFFFF))
    out += formula(5, struct.pack("<BBBBBBH", 0, 0, 0, 0, 0, 0, 0xFFFF))
    out += rec(0x0207, unicode_string("表"))
    # Formatting-only cells do not make a sheet's used range larger.
    out += cell(0x0201, 8, 9, b"")
    out += rec(0x00BE, struct.pack("<HH", 9, 0) + struct.pack("<H", 15) * 10 + struct.pack("<H", 9))
    # An embedded chart's own substream: its records are not the sheet's cells.
    out += bof(0x0020) + cell(0x00FD, 20, 20, struct.pack("<I", 0)) + EOF_RECORD
    out += EOF_RECORD
    return out


def handmade_unordered_sheet():
    return (bof(0x0010) + cell(0x0203, 2, 0, struct.pack("<d", 3.0)) + cell(0x00FD, 0, 1, struct.pack("<I", 0))
            + EOF_RECORD)


def handmade_corner_sheet():
    return bof(0x0010) + cell(0x0204, 65535, 255, unicode_string("corner")) + EOF_RECORD


def chart_substream():
    return bof(0x0020) + EOF_RECORD


def boundsheet(offset, name, hidden=0, kind=0):
    return rec(0x0085, struct.pack("<IBB", offset, hidden, kind) + short_string(name))


def assemble(sheets, globals_extra=b"", sst=b""):
    """Globals then the sheet substreams, BOUNDSHEET offsets worked out."""
    def globals_with(offsets):
        out = bof(0x0005) + rec(0x0042, struct.pack("<H", 1200)) + globals_extra
        for (name, hidden, kind, _), offset in zip(sheets, offsets):
            out += boundsheet(offset, name, hidden, kind)
        return out + sst + EOF_RECORD

    size = len(globals_with([0] * len(sheets)))
    offsets = []
    for _, _, _, data in sheets:
        offsets.append(size)
        size += len(data)
    return globals_with(offsets) + b"".join(data for _, _, _, data in sheets)


def empty_continue_xls():
    """Texts that run on through empty CONTINUE records, which carry no flag
    byte: in the shared strings (once and a dozen times in a row), in a LABEL
    and in a formula's STRING."""
    empty = rec(0x003C)
    sst = (rec(0x00FC, struct.pack("<II", 4, 4) + struct.pack("<HB", 12, 0) + b"4")
           + empty + rec(0x003C, b"\x00" + b"47700900123" + struct.pack("<HB", 5, 0) + b"after"
                         + struct.pack("<HB", 12, 0) + b"44770")
           + empty * 12 + rec(0x003C, b"\x00" + b"0900123" + struct.pack("<HB", 3, 1) + "表".encode("utf-16-le"))
           + empty + rec(0x003C, b"\x01" + "表表".encode("utf-16-le")))
    cells = bof(0x0010)
    for column in range(4):
        cells += cell(0x00FD, 0, column, struct.pack("<I", column))
    cells += cell(0x0204, 1, 0, struct.pack("<HB", 8, 0) + b"4477") + empty * 3 + rec(0x003C, b"\x00" + b"0900")
    cells += cell(0x0006, 2, 0, struct.pack("<BBBBBBH", 0, 0, 0, 0, 0, 0, 0xFFFF) + struct.pack("<HIH", 0, 0, 0))
    cells += rec(0x0207, struct.pack("<HB", 8, 0) + b"fx ") + empty + rec(0x003C, b"\x00" + b"12345")
    cells += EOF_RECORD
    XlsDoc().save(path("empty_continue.xls"), assemble([("Sheet1", 0, 0, cells)], sst=sst))


def handmade_xls():
    stream = assemble([("Cells", 0, 0, handmade_cells_sheet()),
                       ("Chart", 0, 2, chart_substream()),
                       ("Unordered", 0, 0, handmade_unordered_sheet()),
                       ("Hidden", 1, 0, handmade_corner_sheet())],
                      sst=handmade_sst())
    XlsDoc().save(path("handmade.xls"), stream)

    # Password-protected: FILEPASS right after the BOF, as the application writes it.
    filepass = rec(0x002F, struct.pack("<HHH", 1, 1, 1) + b"\x00" * 48)
    XlsDoc().save(path("filepass.xls"), assemble([("Sheet1", 0, 0, handmade_corner_sheet())], filepass))

    # A sheet whose records stop before its EOF.
    XlsDoc().save(path("cut_sheet.xls"), assemble([("Sheet1", 0, 0, handmade_corner_sheet()[:-4])]))

    # A cell pointing past the shared strings.
    bad = bof(0x0010) + cell(0x00FD, 0, 0, struct.pack("<I", 99)) + EOF_RECORD
    XlsDoc().save(path("bad_index.xls"), assemble([("Sheet1", 0, 0, bad)], sst=rec(0x00FC, struct.pack("<II", 0, 0))))

    # A BIFF5 BOF inside a Workbook stream.
    old = rec(0x0809, struct.pack("<HHHH", 0x0500, 0x0005, 0, 0)) + EOF_RECORD
    XlsDoc().save(path("biff5.xls"), old)


def main():
    os.makedirs(OUT, exist_ok=True)
    basic_xlsx()
    big_numbers()
    handmade_xlsx()
    broken_xlsx()
    other_zip_files()
    zip_bomb("bomb_declared.xlsx", 0x44000000)  # the headers admit the size
    zip_bomb("bomb_hidden.xlsx", 1000)          # the headers lie
    shared_strings_bomb("bomb_empty_texts.xlsx")
    basic_xls()
    handmade_xls()
    empty_continue_xls()


if __name__ == "__main__":
    main()
