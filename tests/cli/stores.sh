#!/usr/bin/env bash
# velmo-cli templates / exclusion over a data folder made here (VELMO_HOME):
# listings, exports read back with other programs' readers (openpyxl, xlrd,
# html.parser), and the refusals.
set -u
cli=$1
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
export VELMO_HOME=$work/home
data=$VELMO_HOME/VELMO_DATA
mkdir -p "$data/Exclusion"

# UTF-16LE stores with the mark, lines ended by CR LF.
store() { # path, lines...
  local path=$1; shift
  $py -c 'import sys
open(sys.argv[1], "wb").write(b"\xff\xfe" + "".join(l + "\r\n" for l in sys.argv[2:]).encode("utf-16-le"))' "$path" "$@"
}
store "$data/Templates.kavri" "A" "two|AP*|DX/lines" "  " "Привет 😀 <b>&" "A"
store "$data/Exclusion/ExListIndex.kavri" "Friends" "Коллеги"
store "$data/AppExclusion.kavri" "Коллеги"
store "$data/Exclusion/Friends.kavri" "111" "+222"
store "$data/Exclusion/Коллеги.kavri" "00441234"

# --- templates: newest first, a duplicate and a blank line left out
expect "templates" "$("$cli" templates)" "Привет 😀 <b>&
two|AP*|DX/lines
A"

out=$("$cli" templates --export "$work/t.xlsx") || fail "templates .xlsx exited $?"
expect "printed" "$out" "Template Message List has been exported successfully. $work/t.xlsx"
expect "templates .xlsx" "$($py -c 'import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print("|".join(repr(r[0]) for r in ws.iter_rows(values_only=True)))' "$work/t.xlsx")" \
  "'Template Message'|'Привет 😀 <b>&'|'two\nlines'|'A'"

"$cli" templates --export "$work/t.xls" >/dev/null || fail "templates .xls exited $?"
expect "templates .xls" "$($py -c 'import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print("|".join(repr(s.cell_value(r, 0)) for r in range(s.nrows)))' "$work/t.xls")" \
  "'Template Message'|'Привет 😀 <b>&'|'two\nlines'|'A'"

"$cli" templates --export "$work/t.html" >/dev/null || fail "templates .html exited $?"
expect "templates .html" "$($py -c 'import sys, html.parser
class P(html.parser.HTMLParser):
    def __init__(s):
        super().__init__(convert_charrefs=True); s.parts = []; s.tags = set()
    def handle_starttag(s, tag, attrs):
        s.tags.add(tag)
        if tag == "br": s.parts.append("\n")
    def handle_data(s, d): s.parts.append(d)
p = P(); p.feed(open(sys.argv[1], encoding="utf-16", newline="").read()); p.close()
assert "b" not in p.tags, p.tags
body = "".join(p.parts).replace("\xa0", " ")
print("|".join(repr(b.split("Message   :  ", 1)[1][:-2]) for b in body.split("S.No. : ")[1:]))' "$work/t.html")" \
  "'Привет 😀 <b>&'|'two\nlines'|'A'"

"$cli" templates --export "$work/t.txt" >/dev/null || fail "templates .txt exited $?"
grep -q "S.No : 3" <(iconv -f UTF-16 -t UTF-8 "$work/t.txt") || fail "templates .txt lacks its third row"

"$cli" templates --export "$work/t.csv" 2>/dev/null; expect "templates .csv status" "$?" 2

# --- exclusion lists
expect "lists" "$("$cli" exclusion)" "  Friends
* Коллеги"
expect "numbers" "$("$cli" exclusion Friends)" "111
+222"
"$cli" exclusion Nobody >/dev/null 2>&1; expect "unknown list status" "$?" 1
"$cli" exclusion --export "$work/e.xlsx" >/dev/null 2>&1; expect "export without a name" "$?" 2
"$cli" exclusion Friends --export "$work/e.html" >/dev/null 2>&1; expect "exclusion .html status" "$?" 2

"$cli" exclusion Коллеги --export "$work/e.xlsx" >/dev/null || fail "exclusion .xlsx exited $?"
expect "exclusion .xlsx" "$($py -c 'import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print("|".join(repr(r[0]) for r in ws.iter_rows(values_only=True)))' "$work/e.xlsx")" \
  "'Exclusion Number'|'00441234'"
"$cli" exclusion Friends --export "$work/e.txt" >/dev/null || fail "exclusion .txt exited $?"
tail -c 14 "$work/e.txt" | od -c | grep -q '+   2   2   2  \\r  \\n  \\r  \\n' || fail "exclusion .txt ending"

# A store that cannot be read is an error, not an empty store.
rm "$data/Templates.kavri"
"$cli" templates >/dev/null 2>&1; expect "missing store status" "$?" 1
echo "stores: ok"
