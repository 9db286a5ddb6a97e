#!/usr/bin/env python3
"""Reads every page of the manual with Python's HTML parser: tags must close in
order (the help window's text browser forgives what other readers do not),
images come from the screenshot scheme, and every page has one title."""
import sys
from html.parser import HTMLParser
from pathlib import Path

VOID = {"meta", "link", "img", "br", "hr", "input"}


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.open, self.errors, self.titles = [], [], 0

    def handle_starttag(self, tag, attrs):
        if tag == "img" and not dict(attrs).get("src", "").startswith("shot:"):
            self.errors.append(f"image not from the tests: {dict(attrs).get('src')}")
        if tag == "title":
            self.titles += 1
        if tag not in VOID:
            self.open.append((tag, self.getpos()))

    def handle_endtag(self, tag):
        if not self.open or self.open[-1][0] != tag:
            where = self.open[-1] if self.open else "nothing"
            self.errors.append(f"</{tag}> at line {self.getpos()[0]} closes {where}")
            return
        self.open.pop()


failures = 0
pages = sorted(Path(sys.argv[1]).glob("*.html"))
for path in pages:
    page = Page()
    page.feed(path.read_text(encoding="utf-8"))
    page.close()
    problems = page.errors + [f"<{t}> from line {p[0]} never closed" for t, p in page.open]
    if page.titles != 1:
        problems.append("not exactly one <title>")
    for problem in problems:
        print(f"{path.name}: {problem}")
    failures += bool(problems)
if not pages:
    print("no pages found")
    failures = 1
print(f"{len(pages)} manual pages read" if not failures else f"{failures} page(s) with problems")
sys.exit(1 if failures else 0)
