#!/usr/bin/env bash
# velmo-cli sent-items: the store under VELMO_HOME listed and exported, each
# export read back with another program's reader.
set -u
cli=$1
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
export VELMO_HOME=$work/home
mkdir -p "$VELMO_HOME/VELMO_DATA"
store=$VELMO_HOME/VELMO_DATA/SentItem.kavri

# A store as the send threads write it: BEL number VT message BEL date VT status.
$py - "$store" <<'PY'
import sys
recs = [("111", "hello\nworld", "01/03/2026", "Message sent successfully."),
        ("0022", "<b>bold</b> & ünïcödé 😀", "02/03/2026", "Error : +CMS ERROR: 38"),
        ("333", "late", "09/03/2026", "Message sent successfully.")]
text = "".join("\a%s\v%s\a%s\v%s\r\n" % (n, m.replace("\n", "|AP*|DX/"), d, s) for n, m, d, s in recs)
open(sys.argv[1], "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
PY

out=$("$cli" sent-items) || fail "listing exited $?"
expect "listing" "$out" "$(printf '01/03/2026\t111\tMessage sent successfully.\thello\\nworld\n02/03/2026\t0022\tError : +CMS ERROR: 38\t<b>bold</b> & ünïcödé 😀\n09/03/2026\t333\tMessage sent successfully.\tlate')"
out=$("$cli" sent-items --status FAL) || fail "FAL listing exited $?"
expect "failed only" "$(echo "$out" | cut -f2)" "0022"
out=$("$cli" sent-items --status SUC --from 02/03/2026) || fail "SUC listing exited $?"
expect "successful from the 2nd" "$(echo "$out" | cut -f2)" "333"

# Exports: .xlsx and .xls read back; HTML by html.parser; the text page.
"$cli" sent-items --status SUC --export "$work/s.xlsx" >/dev/null || fail ".xlsx export exited $?"
expect ".xlsx" "$($py -c 'import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print("|".join(",".join(repr(c) for c in row) for row in ws.iter_rows(values_only=True)))' "$work/s.xlsx")" \
  "'Number','Message','Date','Status'|111,'hello\\nworld','01/03/2026','Message sent successfully.'|333,'late','09/03/2026','Message sent successfully.'"
"$cli" sent-items --from 02/03/2026 --to 02/03/2026 --export "$work/f.xls" >/dev/null || fail ".xls export exited $?"
expect ".xls" "$($py -c 'import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print("|".join(",".join(s.row_values(r)) for r in range(s.nrows)))' "$work/f.xls")" \
  "Number,Message,Date,Status|0022,<b>bold</b> & ünïcödé 😀,02/03/2026,Error : +CMS ERROR: 38"
"$cli" sent-items --export "$work/p.html" >/dev/null || fail ".html export exited $?"
expect "html" "$($py -c 'import sys
from html.parser import HTMLParser
class P(HTMLParser):
    out = []
    def handle_starttag(self, tag, attrs):
        if tag == "b": self.out.append("TAG")
    def handle_data(self, d):
        if "</b>" in d: self.out.append(d.replace("\xa0", " "))
p = P(); p.feed(open(sys.argv[1], encoding="utf-16").read()); print("|".join(p.out))' "$work/p.html")" \
  "<b>bold</b> & ünïcödé 😀"
"$cli" sent-items --export "$work/p.txt" >/dev/null || fail ".txt export exited $?"
expect "text page" "$($py -c 'import sys; t = open(sys.argv[1], encoding="utf-16", newline="").read(); print(t.count("S.No.\t: "), "Message\t: hello\r\nworld\r\n" in t)' "$work/p.txt")" "3 True"

# Nothing to export: exit 3 and no file, an older one included.
echo old >"$work/none.txt"
out=$("$cli" sent-items --from 20/03/2026 --to 21/03/2026 --export "$work/none.txt"); status=$?
expect "no record status" "$status" 3
expect "no record text" "$out" "There is no record for selected duration."
[ ! -e "$work/none.txt" ] || fail "the file of an empty duration was left"
mkdir -p "$work/ok/VELMO_DATA"
$py -c 'import sys; open(sys.argv[1], "wb").write(b"\xff\xfe" + "\a1\vx\a01/03/2026\vMessage sent successfully.\r\n".encode("utf-16-le"))' \
  "$work/ok/VELMO_DATA/SentItem.kavri"
out=$(VELMO_HOME=$work/ok "$cli" sent-items --status FAL --export "$work/x.txt"); status=$?
expect "no failed items" "$status:$out" "3:There is no item for selected Export Option."
[ ! -e "$work/x.txt" ] || fail "a file was written with no failed item"

# A newer record carries its outcome after its status (US time US port US
# code): one that may have gone out is not a failure, whatever its words quote.
mkdir -p "$work/new/VELMO_DATA"
$py - "$work/new/VELMO_DATA/SentItem.kavri" <<'PY'
import sys
recs = [("501", "maybe", "No answer (Error 5 on the line): it may have been sent\x1f10:00:00\x1f3\x1fU"),
        ("502", "refused", "Error : +CMS ERROR: 38\x1f10:00:01\x1f3\x1fF")]
text = "".join("\a%s\v%s\a01/03/2026\v%s\r\n" % r for r in recs)
open(sys.argv[1], "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
PY
out=$(VELMO_HOME=$work/new "$cli" sent-items --status FAL) || fail "newer FAL listing exited $?"
expect "newer failed only" "$(echo "$out" | cut -f2,3)" "$(printf '502\tError : +CMS ERROR: 38')"
out=$(VELMO_HOME=$work/new "$cli" sent-items --status UNK) || fail "newer UNK listing exited $?"
expect "newer unknown only" "$(echo "$out" | cut -f2)" "501"

# Wrong arguments.
"$cli" sent-items --status MAYBE >/dev/null 2>&1; expect "bad status" $? 2
"$cli" sent-items --from 31/02/2026 >/dev/null 2>&1; expect "bad date" $? 2
"$cli" sent-items --export "$work/out.pdf" >/dev/null 2>&1; expect "bad format" $? 2
out=$("$cli" sent-items --from 05/03/2026 --to 01/03/2026 2>&1); status=$?
expect "end before start" "$status:$out" "2:End date should be greater than or equal to Start date."
echo OK
