#!/usr/bin/env bash
# velmo-cli import: text files and workbooks in, .xls and .xlsx out, each
# output read back with another program's reader (xlrd, openpyxl).
set -u
cli=$1
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Rows of a workbook as "a,b|c,d": xlrd for .xls (every cell a text), openpyxl
# for .xlsx (repr, so numbers and texts differ).
read_xls() {
  $py -c 'import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
s = b.sheet_by_index(0)
print("|".join(",".join(s.row_values(r)) for r in range(s.nrows)))' "$1"
}
read_xlsx() {
  $py -c 'import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print("|".join(",".join(repr(c) for c in row) for row in ws.iter_rows(values_only=True)))' "$1"
}
expect() { # what, actual, expected
  [ "$2" = "$3" ] || fail "$1:
  got      $2
  expected $3"
}

# --- text file: comma, CR LF, a blank inside a number, a header word, a duplicate
printf 'Mobile\r\n111,222\r\n333\r\n98 765\r\n00441234\r\n111\r\n' >"$work/in.txt"
out=$("$cli" import "$work/in.txt" --message "Hi O'Brien" --skip-duplicates --export "$work/t.xls") \
  || fail "text to .xls exited $?"
expect "printed" "$out" "Imported 5 rows; wrote $work/t.xls"
expect "text to .xls" "$(read_xls "$work/t.xls")" \
  "Number,Message|111,Hi O'Brien|222,Hi O'Brien|333,Hi O'Brien|98765,Hi O'Brien|00441234,Hi O'Brien"

"$cli" import "$work/in.txt" --export "$work/t.xlsx" >/dev/null || fail "text to .xlsx exited $?"
expect "text to .xlsx" "$(read_xlsx "$work/t.xlsx")" \
  "'Number','Message'|111,None|222,None|333,None|98765,None|'00441234',None|111,None"

# --- a workbook made by another writer
$py -c 'import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "People"
ws.append(["Mobile", "Landline", "Text"])
ws.append([447700900123, "0201234", "Привет, мир"])
ws.append(["+44 7700 900124", None, "Bonjour à tous"])
wb.create_sheet("Other").append(["555"])
wb.save(sys.argv[1])' "$work/in.xlsx" || fail "openpyxl could not make the input workbook"

"$cli" import "$work/in.xlsx" --sheet People --columns 1,2 --message "x" --export "$work/w.xlsx" >/dev/null \
  || fail "number columns exited $?"
expect "two number columns, left first" "$(read_xlsx "$work/w.xlsx")" \
  "'Number','Message'|447700900123,'x'|'+447700900124','x'|'0201234','x'"

"$cli" import "$work/in.xlsx" --columns 1 --message-column 3 --export "$work/m.xls" >/dev/null \
  || fail "numbers and messages exited $?"
expect "numbers with their messages" "$(read_xls "$work/m.xls")" \
  "Number,Message|447700900123,Привет, мир|+447700900124,Bonjour à tous"

"$cli" import "$work/in.xlsx" --sheet Other --export "$work/o.XLSX" >/dev/null || fail "sheet Other exited $?"
expect "second sheet" "$(read_xlsx "$work/o.XLSX")" "'Number','Message'|555,None"

# --- refusals: the program's texts on stderr, status 1, nothing written
refused() { # expected text, arguments...
  local text=$1
  shift
  "$cli" import "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ $status = 1 ] || fail "import $* exited $status, not 1"
  grep -qF "$text" "$work/err" || fail "import $* said: $(cat "$work/err")"
}
refused "File does not exist on selected location." "$work/none.txt" --export "$work/x.xls"
printf '\xef\xbb\xbf111\r\n' >"$work/bom.txt"
refused "Please select the ANSI encoded text file." "$work/bom.txt" --export "$work/x.xls"
printf ' , \r\n' >"$work/blank.txt"
refused "Either file is corrupted" "$work/blank.txt" --export "$work/x.xls"
# Pieces that are no numbers are unreadable: the same alarm.
printf 'abc;12x\r\n' >"$work/letters.txt"
refused "Either file is corrupted" "$work/letters.txt" --export "$work/x.xls"
refused "Failed to get Excel Worksheet!" "$work/in.xlsx" --sheet Nowhere --export "$work/x.xls"
printf 'not a workbook' >"$work/bad.xlsx"
refused "Failed to open Excel file!" "$work/bad.xlsx" --export "$work/x.xls"
# A sheet whose XML is cut off is damaged, not empty.
$py -c 'import sys, zipfile
src = zipfile.ZipFile(sys.argv[1])
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as out:
    for name in src.namelist():
        data = src.read(name)
        out.writestr(name, data[:len(data) // 2] if name == "xl/worksheets/sheet1.xml" else data)' \
  "$work/in.xlsx" "$work/cut.xlsx" || fail "could not make the damaged workbook"
refused "Failed to get header cell range!" "$work/cut.xlsx" --export "$work/x.xls"
grep -qF "damaged" "$work/err" || fail "the damaged sheet was not named: $(cat "$work/err")"
[ -e "$work/x.xls" ] && fail "a refused import wrote its output"

# --- usage errors: status 2
for args in "" "$work/in.txt" "$work/in.txt --export $work/x.csv" "$work/in.txt --columns 2 --export $work/x.xls" \
            "$work/in.xlsx --columns 0 --export $work/x.xls" "$work/in.xlsx --columns 1,2 --message-column 3 --export $work/x.xls"; do
  # shellcheck disable=SC2086
  "$cli" import $args >/dev/null 2>&1
  status=$?
  [ $status = 2 ] || fail "import $args exited $status, not 2"
done
echo "import/export checks passed"
