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
4. Units of one folder include each other in a cycle (a.cpp includes b.h
   and b.cpp includes a.h), through includes inside that folder: none of
   them can then be read, built or tested without the others.
5. A file reaches a folder's private header (PRIVATE_HEADERS), directly or
   through other headers, from outside that folder: the writer context's
   fields are the writer's own. Tests, benchmarks and fuzz targets count
   too; only the test seams listed with the header may read it, for the
   states no function of the folder makes.

A cycle that cannot be broken without rebuilding the layer is listed, by
the folders it passes through, in ALLOWED_FOLDER_CYCLES, or by its folder
and units in ALLOWED_UNIT_CYCLES, with the reason. A listed unit cycle must
be found exactly as listed: one that has gone, shrunk or grown is a fault
too, so the lists only shrink.

`check_layers.py --unit-cycles [root]` prints the unit cycles of every
folder, listed or not, and passes.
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
}

# Strongly connected units inside one folder that may stay so for now, by
# folder and unit names (a header and its source without the extension).
ALLOWED_UNIT_CYCLES = {
    ("engine/reader", frozenset({"PdfArray", "PdfDict", "PdfObject"})):
        "the object model: an object holds arrays and dictionaries, which hold objects",
    ("engine/reader", frozenset({"CrossRefTable", "ObjectParser", "ObjectStreamContents"})):
        "the table parses its objects, in the file and in object streams, and the "
        "parser asks the table where a stream with a wrong length ends",
    ("engine/reader", frozenset({"OptionalContentConfig", "PdfCatalog", "PdfDocument",
                                 "PdfPage"})):
        "the document builds its catalog, pages and optional content from itself, "
        "and they ask it for its table and name",
}

# Headers only their own folder reads, and the seams outside it that may.
PRIVATE_HEADERS = {
    "engine/writer/WriterContext.h": {
        "tests/app/WriterTestAccess.h",
        "tests/engine/job/JobTestSupport.h",
        "tests/engine/writer/ContextTestSupport.h",
        "tests/engine/writer/WriterSeams.h",
    },
}

# The folders of files outside the layers whose includes rule 5 follows.
OUTSIDE_LAYERS = ("tests", "bench", "fuzz")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path: str):
    for rank, prefix in enumerate(LAYERS):
        if path == prefix or path.startswith(prefix + "/"):
            return rank
    return None


def folder_of(path: str) -> str:
    return path.rsplit("/", 1)[0] if "/" in path else ""


def read_includes(root: pathlib.Path, outside=False):
    """Every layered source file and the project includes it makes, with line
    numbers; with `outside`, the files of tests, benchmarks and fuzz targets too."""
    includes = {}
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        if layer_of(relative) is None and not (
                outside and relative.split("/", 1)[0] in OUTSIDE_LAYERS):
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


def unit_cycles(includes):
    """The strongly connected units of each folder, through includes inside
    the folder, as (folder, unit names, the include lines that close it)."""
    graph, witness = {}, {}
    for relative, found in includes.items():
        for number, target in found:
            source_unit, target_unit = unit_of(relative), unit_of(target)
            if (target not in includes or source_unit == target_unit
                    or folder_of(source_unit) != folder_of(target_unit)):
                continue
            graph.setdefault(source_unit, set()).add(target_unit)
            witness.setdefault((source_unit, target_unit), f"{relative}:{number} includes {target}")
    cycles = []
    for component in strongly_connected(graph):
        members = set(component)
        edges = [witness[(a, b)] for a in component for b in sorted(graph[a]) if b in members]
        names = frozenset(unit.rsplit("/", 1)[-1] for unit in component)
        cycles.append((folder_of(component[0]), names, edges))
    return sorted(cycles, key=lambda cycle: (cycle[0], sorted(cycle[1])))


def listed_unit_cycles(cycles, allowed):
    faults = []
    found = {(folder, names) for folder, names, _ in cycles}
    for folder, names, edges in cycles:
        if (folder, names) in allowed:
            continue
        listed = [units for listed_folder, units in allowed
                  if listed_folder == folder and units & names]
        if listed:
            change = ("grown" if any(names > units for units in listed) else
                      "shrunk" if any(names < units for units in listed) else "changed")
            head = f"a cycle of units listed in ALLOWED_UNIT_CYCLES for {folder} has {change}: "
        else:
            head = f"units of {folder} include each other: "
        faults.append(head + ", ".join(sorted(names)) + "\n    " + "\n    ".join(edges))
    for folder, names in sorted(allowed, key=lambda entry: (entry[0], sorted(entry[1]))):
        # A cycle that overlaps the entry has been reported above.
        if not any(found_folder == folder and found_names & names
                   for found_folder, found_names in found):
            faults.append(f"no cycle left between these units of {folder}: " +
                          ", ".join(sorted(names)) + ": drop it from ALLOWED_UNIT_CYCLES")
    return faults


def cycles_of_headers(includes):
    graph = {}
    for relative, found in includes.items():
        if not relative.endswith(".h"):
            continue
        graph[relative] = {target for _, target in found
                           if target.endswith(".h") and target in includes}
    return strongly_connected(graph)


def header_cycles(includes):
    return ["headers include each other: " + ", ".join(component)
            for component in cycles_of_headers(includes)]


def private_readers(includes, private):
    """Files outside a private header's folder that reach it, with the chain
    of includes, not passing through the seams allowed to read it."""
    faults = []
    for header, seams in sorted(private.items()):
        owner = folder_of(header) + "/"
        for relative in sorted(includes):
            if relative.startswith(owner) or relative in seams:
                continue
            # Breadth first, so that the shortest chain is shown.
            came_from = {relative: None}
            queue = [relative]
            while queue and header not in came_from:
                current = queue.pop(0)
                for _, target in includes.get(current, ()):
                    if target in came_from or target in seams:
                        continue
                    came_from[target] = current
                    if target == header:
                        break
                    if target in includes and target.endswith(".h"):
                        queue.append(target)
            if header not in came_from:
                continue
            chain, at = [], header
            while at is not None:
                chain.append(at)
                at = came_from[at]
            faults.append(f"{relative} reads the private header {header}: " +
                          " -> ".join(reversed(chain)))
    return faults


def check(root: pathlib.Path, allowed=None, allowed_units=None, private=None):
    allowed = ALLOWED_FOLDER_CYCLES if allowed is None else allowed
    allowed_units = ALLOWED_UNIT_CYCLES if allowed_units is None else allowed_units
    private = PRIVATE_HEADERS if private is None else private
    everything = read_includes(root, outside=True)
    includes = {path: found for path, found in everything.items() if layer_of(path) is not None}
    # Units that are just headers including each other are reported as such.
    of_headers = {frozenset(unit_of(header) for header in component)
                  for component in cycles_of_headers(includes)}
    units = [cycle for cycle in unit_cycles(includes)
             if frozenset(f"{cycle[0]}/{name}" for name in cycle[1]) not in of_headers]
    return (upward_includes(includes) + folder_cycles(includes, allowed) +
            header_cycles(includes) + listed_unit_cycles(units, allowed_units) +
            private_readers(everything, private))


def print_unit_cycles(root: pathlib.Path) -> int:
    by_folder = {}
    for folder, names, _ in unit_cycles(read_includes(root)):
        by_folder.setdefault(folder, []).append(names)
    for folder, cycles in sorted(by_folder.items()):
        sizes = ", ".join(str(len(names)) for names in cycles)
        print(f"{folder} [{sizes}]")
        for names in cycles:
            print("    " + ", ".join(sorted(names)))
    return 0


def main() -> int:
    arguments = sys.argv[1:]
    if arguments[:1] == ["--unit-cycles"]:
        return print_unit_cycles(pathlib.Path(arguments[1] if len(arguments) > 1 else "."))
    root = pathlib.Path(arguments[0] if arguments else ".")
    faults = check(root)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} layering faults" if faults else "include layers ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
