#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, lowest first; a folder may include its own headers and those of
the layers below it. Subfolders belong to the layer of their first two path
components (engine/writer/fonts is part of engine/writer).
"""
import pathlib
import re
import sys

LAYERS = [
    "platform",
    "engine/reader",
    "engine/tables",
    "engine/maps",
    "engine/decoders",
    "engine/fonts",
    "engine/content",
    "engine/writer",
    "engine/job",
    "app",
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path: str):
    for rank, prefix in enumerate(LAYERS):
        if path == prefix or path.startswith(prefix + "/"):
            return rank
    return None


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    faults = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        own = layer_of(relative)
        if own is None:
            continue
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = layer_of(match.group(1))
            if target is not None and target > own:
                faults.append(f"{relative}:{number}: includes {match.group(1)} from a higher layer")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} upward includes" if faults else "include layers ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
