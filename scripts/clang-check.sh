#!/usr/bin/env bash
# Compiles sources of a built GCC tree with clang, without making code (-fsyntax-only): every
# warning clang gives is an error, as in a clang build. Uses the tree's compile_commands.json,
# so the headers the tree generated (moc, UNO) are there.
#   scripts/clang-check.sh <tree> [regex of source paths, default: all]
set -euo pipefail
tree=$(cd "$1" && pwd)
pattern=${2:-.}
/usr/bin/python3 - "$tree" "$pattern" <<'EOF'
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

tree, pattern = sys.argv[1], re.compile(sys.argv[2])
commands = []
for entry in json.load(open(os.path.join(tree, "compile_commands.json"))):
    if not pattern.search(entry["file"]):
        continue
    args = shlex.split(entry["command"])
    out, skip = ["clang++", "-fsyntax-only"], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT"):
            skip = True
        elif a not in ("-MD", "-g"):
            out.append(a)
    commands.append((entry["directory"], entry["file"], out))

def run(c):
    directory, path, args = c
    r = subprocess.run(args, cwd=directory, capture_output=True, text=True)
    return path, r.returncode, r.stderr

failed = 0
with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
    for path, code, err in pool.map(run, commands):
        if code != 0 or err.strip():
            failed += 1
            sys.stderr.write(err)
print(f"clang: {len(commands)} sources checked, {failed} with a diagnostic")
sys.exit(1 if failed else 0)
EOF
