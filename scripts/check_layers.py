#!/usr/bin/env python3
"""Fails when the includes of the sources break the layering.

1. A source file includes a header of a layer above its own. The layers,
   lowest first; a folder may include its own headers and those of the
   layers below it. Subfolders belong to the layer of their first two path
   components (engine/writer/fonts is part of engine/writer).
2. Files of different folders include each other in a cycle (engine/writer
   and engine/writer/fonts, say). A header and its source count as one
   file; a folder may hold a front that includes its subfolders while they
   use what it holds below, as long as no file comes back to itself.
3. Headers include each other in a cycle: `#pragma once` hides it, but
   whichever comes first sees the other half-declared.

A cycle that cannot be broken without rebuilding the layer is listed, by
the folders it passes through, in ALLOWED_FOLDER_CYCLES with the reason; an
entry whose cycle has gone is a fault too, so the list only shrinks.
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

# Folder pairs that may include each other, and why.
ALLOWED_FOLDER_CYCLES = {
    frozenset({"engine/reader", "engine/reader/streams"}):
        "the object model and its streams: a stream object holds a data stream, "
        "and a stream's filters read their parameters from objects",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path: str):
    for rank, prefix in enumerate(LAYERS):
        if path == prefix or path.startswith(prefix + "/"):
            return rank
    return None


def folder_of(path: str) -> str:
    return path.rsplit("/", 1)[0] if "/" in path else ""


def read_includes(root: pathlib.Path):
    """Every layered source file and the project includes it makes, with line numbers."""
    includes = {}
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        if layer_of(relative) is None:
            continue
        found = []
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                found.append((number, match.group(1)))
        includes[relative] = found
    return includes


def strongly_connected(graph):
    """The components of more than one node (Tarjan, without recursion)."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))
    return components


def upward_includes(includes):
    faults = []
    for relative, found in includes.items():
        own = layer_of(relative)
        for number, target in found:
            rank = layer_of(target)
            if rank is not None and rank > own:
                faults.append(f"{relative}:{number}: includes {target} from a higher layer")
    return faults


def unit_of(path: str) -> str:
    """A header and its source file are one unit."""
    return path.rsplit(".", 1)[0]


def folder_cycles(includes, allowed):
    graph, witness = {}, {}
    for relative, found in includes.items():
        for number, target in found:
            if target not in includes or unit_of(target) == unit_of(relative):
                continue
            source_unit, target_unit = unit_of(relative), unit_of(target)
            graph.setdefault(source_unit, set()).add(target_unit)
            witness.setdefault((source_unit, target_unit), f"{relative}:{number} includes {target}")
    faults = []
    spans = []
    for component in strongly_connected(graph):
        folders = frozenset(folder_of(unit) for unit in component)
        if len(folders) < 2:
            continue
        spans.append(folders)
        if folders in allowed:
            continue
        edges = [witness[(a, b)] for a in component for b in sorted(graph.get(a, ()))
                 if b in component and folder_of(a) != folder_of(b)]
        faults.append("folders include each other: " + ", ".join(sorted(folders)) + "\n    " +
                      "\n    ".join(edges))
    for pair in sorted(allowed, key=sorted):
        if not any(pair <= span for span in spans):
            faults.append("no cycle left between " + " and ".join(sorted(pair)) +
                          ": drop it from ALLOWED_FOLDER_CYCLES")
    return faults


def header_cycles(includes):
    graph = {}
    for relative, found in includes.items():
        if not relative.endswith(".h"):
            continue
        graph[relative] = {target for _, target in found
                           if target.endswith(".h") and target in includes}
    return ["headers include each other: " + ", ".join(component)
            for component in strongly_connected(graph)]


def check(root: pathlib.Path, allowed=None):
    allowed = ALLOWED_FOLDER_CYCLES if allowed is None else allowed
    includes = read_includes(root)
    return upward_includes(includes) + folder_cycles(includes, allowed) + header_cycles(includes)


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    faults = check(root)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} layering faults" if faults else "include layers ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
