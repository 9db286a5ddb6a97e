#!/usr/bin/python3
"""Seeds for the fuzz targets, from the test fixtures.

Usage: make_corpus.py FIXTURES_FOLDER CORPUS_FOLDER
FIXTURES_FOLDER is what tests/workbook/make_fixtures.py made. Writes
CORPUS_FOLDER/{xlsx_reader,xlsx_parts,xls_reader,xls_stream}.
"""

import os
import sys
import zipfile

from xlrd import compdoc

fixtures, corpus = sys.argv[1], sys.argv[2]
SEPARATOR = b"\n----\n"


def folder(name):
    path = os.path.join(corpus, name)
    os.makedirs(path, exist_ok=True)
    return path


def save(target, name, data):
    with open(os.path.join(folder(target), name), "wb") as out:
        out.write(data)


for name in sorted(os.listdir(fixtures)):
    data = open(os.path.join(fixtures, name), "rb").read()
    if name.startswith("bomb"):
        continue  # unpacking a gigabyte per run would only slow the fuzzer down
    if name.endswith(".xlsx"):
        save("xlsx_reader", name, data)
        try:
            package = zipfile.ZipFile(os.path.join(fixtures, name))
            names = package.namelist()
        except zipfile.BadZipFile:
            continue
        sheets = [n for n in names if n.startswith("xl/worksheets/")]
        for sheet in sheets:
            parts = [package.read(sheet)]
            for other in ("xl/sharedStrings.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"):
                parts.append(package.read(other) if other in names else b"")
            save("xlsx_parts", name + "-" + os.path.basename(sheet), SEPARATOR.join(parts))
    elif name.endswith(".xls"):
        save("xls_reader", name, data)
        try:
            stream = compdoc.CompDoc(data, logfile=open(os.devnull, "w")).get_named_stream("Workbook")
        except Exception:
            stream = None
        if stream:
            save("xls_stream", name, stream)
