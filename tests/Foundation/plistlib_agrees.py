#!/usr/bin/env python3
"""Our property-list reader and writer beside Python's plistlib, on every file under the folders
given: whatever we read, we write as XML that plistlib reads back as the same value; where
plistlib also reads the file itself, it makes the same value of it as we do.

    plistlib_agrees.py PROPERTY_LIST_DUMP FOLDER...
"""
import datetime
import json
import math
import plistlib
import struct
import subprocess
import sys
from pathlib import Path

REFERENCE = datetime.datetime(2001, 1, 1)


def canonical(v):
    """The form property_list_dump prints, of a value plistlib made."""
    if isinstance(v, bool):
        return {"bool": v}
    if isinstance(v, int):
        return {"integer": str(v)}
    if isinstance(v, float):
        return {"real": "nan" if math.isnan(v) else struct.pack(">d", v).hex()}
    if isinstance(v, datetime.datetime):
        seconds = (v.replace(tzinfo=None) - REFERENCE).total_seconds()
        return {"date": str(int(seconds)) if seconds == int(seconds) else repr(seconds)}
    if isinstance(v, str):
        return {"string": v}
    if isinstance(v, bytes):
        return {"data": v.hex()}
    if isinstance(v, list):
        return {"array": [canonical(x) for x in v]}
    if isinstance(v, dict):
        if not all(isinstance(k, str) for k in v):
            return {"dict with keys that are no text": True}
        return {"dict": [[k, canonical(v[k])] for k in sorted(v, key=lambda k: k.encode("utf-8", "surrogatepass"))]}
    return {"unknown": repr(v)}


def main():
    dump, folders = sys.argv[1], sys.argv[2:]
    files = sorted(str(p) for folder in folders for p in Path(folder).rglob("*") if p.is_file())
    if not files:
        print("no files under", folders)
        return 1
    # One document a line, ended by "\n" alone: splitlines() would also break a line inside a
    # string that holds U+0085, U+2028 or the like, which JSON leaves unescaped.
    lines = subprocess.run([dump, *files], check=True, capture_output=True, text=True).stdout.split("\n")[:-1]
    failures, agreed, refused, only_ours, only_theirs = [], 0, 0, 0, 0
    for line in lines:
        ours = json.loads(line)
        name = ours["file"]
        try:
            loaded = plistlib.loads(Path(name).read_bytes())
        except Exception:  # plistlib refuses it, in its own way
            loaded = None
        if "refused" in ours:
            # Not printed out: plistlib shares what a binary document shares, and the copies that
            # our budget refuses would grow without bound here.
            refused += 1
            only_theirs += loaded is not None
            continue
        try:
            theirs = None if loaded is None else canonical(loaded)
        except RecursionError:
            theirs = None
        if ours["xml_error"]:
            failures.append(f"{name}: read but not written back: {ours['xml_error']}")
            continue
        try:
            written = canonical(plistlib.loads(ours["xml"].encode("utf-8")))
        except Exception as e:
            failures.append(f"{name}: plistlib cannot read what we wrote: {e}")
            continue
        if written != ours["value"]:
            failures.append(f"{name}: what we wrote reads back other in plistlib:\n  ours   {ours['value']}\n  theirs {written}")
        if theirs is None:
            only_ours += 1
        elif theirs != ours["value"]:
            failures.append(f"{name}: plistlib reads the file as another value:\n  ours   {ours['value']}\n  theirs {theirs}")
        else:
            agreed += 1
    print(f"{len(lines)} files: {agreed} read alike, {only_ours} read by us only, {refused} refused by us "
          f"({only_theirs} of them read by plistlib), {len(failures)} failures")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
