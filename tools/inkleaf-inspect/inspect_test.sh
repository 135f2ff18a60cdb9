#!/usr/bin/env bash
# Command-line contract of inkleaf-inspect: JSON on success, one line on
# standard error and status 1 on failure.
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

printf '\xef\xbb\xbf# Title\r\n\r\nWords here\r\n' > "$dir/a.md"
out=$("$tool" read "$dir/a.md")
check read "{\"path\":\"$dir/a.md\",\"section\":0,\"sections\":1,\"bytes\":26,\"bom\":true,\"crlf\":true,\"invalid_utf8\":false,\"text_bytes\":23}" "$out"

out=$("$tool" analyse "$dir/a.md")
check analyse '{"outline":[{"level":1,"text":"Title","start":0,"end":7}],"units":3,"headings":1,"minutes":1}' "$out"

printf -- '---\nk: v\n---\nbody\n' > "$dir/f.md"
out=$("$tool" chunks "$dir/f.md")
check chunks '{"front_matter_end":13,"chunks":[{"start":13,"end":18,"prefix":""}]}' "$out"

# Save: mark and CR LF restored; a changed file is refused and kept.
cp "$dir/a.md" "$dir/copy.md"
printf '# Title\n\nNew words\n' > "$dir/new.md"
out=$("$tool" save "$dir/a.md" "$dir/new.md")
check save "{\"saved\":true}" "$out"
check saved-bytes "$(printf '\xef\xbb\xbf# Title\r\n\r\nNew words\r\n' | od -An -tx1)" "$(od -An -tx1 < "$dir/a.md")"
err=$("$tool" save "$dir/a.md" "$dir/new.md" --as-loaded "$dir/copy.md" 2>&1 >/dev/null); status=$?
check conflict-status 1 "$status"
case "$err" in *ChangedOnDisk*) ;; *) check conflict-text "ChangedOnDisk" "$err" ;; esac
check conflict-lines 1 "$(printf '%s\n' "$err" | wc -l)"

# Missing file, directory and FIFO: an error at once, never a hang.
mkdir "$dir/d.md"
mkfifo "$dir/x.md"
for f in missing.md d.md x.md; do
  err=$(timeout 10 "$tool" read "$dir/$f" 2>&1 >/dev/null); status=$?
  check "read-$f-status" 1 "$status"
  case "$err" in "inkleaf-inspect: Cannot open $dir/$f: "*) ;; *) check "read-$f-text" "Cannot open ..." "$err" ;; esac
done

err=$("$tool" bogus 2>&1); status=$?
check usage-status 1 "$status"

exit $((failures > 0))
