# Sourced by the command-line checks that read files back with Python: a
# scratch folder removed on exit, and the two ways a check fails.
py=/usr/bin/python3
export PYTHONIOENCODING=utf-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
expect() { # what, actual, expected
  [ "$2" = "$3" ] || fail "$1:
  got      $2
  expected $3"
}
