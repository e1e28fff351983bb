#!/usr/bin/env python3
"""The include-layer check on small source trees made for each case."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import check_layers  # noqa: E402


class CheckLayersTest(unittest.TestCase):
    def check(self, files, allowed=frozenset(), allowed_units=frozenset(), private=None):
        """Writes files {path: [included paths]} and runs the check on them."""
        with tempfile.TemporaryDirectory() as root:
            for path, included in files.items():
                source = pathlib.Path(root, path)
                source.parent.mkdir(parents=True, exist_ok=True)
                source.write_text("".join(f'#include "{target}"\n' for target in included))
            return check_layers.check(pathlib.Path(root), allowed, allowed_units,
                                      {} if private is None else private)

    def test_a_private_header_is_read_only_by_its_folder_and_its_seams(self):
        private = {"engine/writer/Context.h": {"tests/engine/writer/Seams.h"}}
        tree = {
            "engine/writer/Context.h": ["engine/writer/Api.h"],
            "engine/writer/Api.h": [],
            "engine/writer/Inside.h": ["engine/writer/Context.h"],
            "engine/writer/Unit.cpp": ["engine/writer/Inside.h"],
            "engine/job/Job.cpp": ["engine/writer/Api.h"],
            "tests/engine/writer/Seams.h": ["engine/writer/Context.h"],
            "tests/engine/writer/UnitTest.cpp": ["tests/engine/writer/Seams.h"],
        }
        self.assertEqual(self.check(tree, private=private), [])
        # Reached through one of the folder's own headers, from a layer above
        # and from a test that is no seam: each is shown with its chain.
        tree["engine/job/Job.cpp"] = ["engine/writer/Inside.h"]
        tree["tests/engine/job/JobTest.cpp"] = ["engine/writer/Context.h"]
        faults = self.check(tree, private=private)
        self.assertEqual(faults, [
            "engine/job/Job.cpp reads the private header engine/writer/Context.h: "
            "engine/job/Job.cpp -> engine/writer/Inside.h -> engine/writer/Context.h",
            "tests/engine/job/JobTest.cpp reads the private header engine/writer/Context.h: "
            "tests/engine/job/JobTest.cpp -> engine/writer/Context.h",
        ])

    def test_includes_downward_and_within_a_folder_pass(self):
        self.assertEqual(self.check({
            "engine/reader/A.h": [],
            "engine/reader/A.cpp": ["engine/reader/A.h", "platform/P.h"],
            "engine/reader/streams/S.cpp": ["engine/reader/A.h"],
            "engine/writer/W.cpp": ["engine/reader/streams/S.h", "engine/writer/W.h"],
            "engine/writer/W.h": [],
            "engine/reader/streams/S.h": [],
            "platform/P.h": [],
        }), [])

    def test_an_upward_include_fails(self):
        faults = self.check({
            "engine/reader/A.cpp": ["engine/writer/W.h"],
            "engine/writer/W.h": [],
        })
        self.assertEqual(len(faults), 1)
        self.assertIn("engine/reader/A.cpp:1: includes engine/writer/W.h from a higher layer",
                      faults[0])

    def test_folders_of_one_layer_that_include_each_other_fail(self):
        faults = self.check({
            "engine/writer/Buffer.cpp": ["engine/writer/crypt/Cipher.h"],
            "engine/writer/Buffer.h": [],
            "engine/writer/crypt/Cipher.h": [],
            "engine/writer/crypt/Cipher.cpp": ["engine/writer/Buffer.h"],
        })
        self.assertEqual(len(faults), 1)
        self.assertIn("folders include each other: engine/writer, engine/writer/crypt", faults[0])
        # Each direction is shown with a line that makes it.
        self.assertIn("engine/writer/Buffer.cpp:1 includes engine/writer/crypt/Cipher.h", faults[0])
        self.assertIn("engine/writer/crypt/Cipher.cpp:1 includes engine/writer/Buffer.h", faults[0])

    def test_a_folder_front_over_its_subfolder_passes(self):
        # The front registers what the subfolder builds; the subfolder uses a
        # part of the folder below the front: no file comes back to itself.
        self.assertEqual(self.check({
            "engine/decoders/Front.cpp": ["engine/decoders/Front.h",
                                          "engine/decoders/jbig2/Stream.h"],
            "engine/decoders/Front.h": [],
            "engine/decoders/Coder.h": [],
            "engine/decoders/jbig2/Stream.h": ["engine/decoders/Coder.h"],
            "engine/decoders/jbig2/Stream.cpp": ["engine/decoders/jbig2/Stream.h"],
        }), [])

    def test_headers_that_include_each_other_fail(self):
        faults = self.check({
            "engine/maps/A.h": ["engine/maps/B.h"],
            "engine/maps/B.h": ["engine/maps/C.h"],
            "engine/maps/C.h": ["engine/maps/A.h"],
        })
        self.assertEqual(faults,
                         ["headers include each other: engine/maps/A.h, engine/maps/B.h, "
                          "engine/maps/C.h"])

    def test_an_allowed_pair_passes_until_its_cycle_has_gone(self):
        pair = frozenset({"engine/reader", "engine/reader/streams"})
        cycle = {
            "engine/reader/Object.cpp": ["engine/reader/streams/Stream.h"],
            "engine/reader/Object.h": [],
            "engine/reader/streams/Stream.h": [],
            "engine/reader/streams/Stream.cpp": ["engine/reader/Object.h"],
        }
        self.assertEqual(self.check(cycle, {pair}), [])
        broken = dict(cycle, **{"engine/reader/Object.cpp": []})
        faults = self.check(broken, {pair})
        self.assertEqual(len(faults), 1)
        self.assertIn("no cycle left between engine/reader and engine/reader/streams", faults[0])

    def test_a_wider_cycle_around_an_allowed_pair_fails(self):
        pair = frozenset({"engine/reader", "engine/reader/streams"})
        faults = self.check({
            "engine/reader/Object.cpp": ["engine/reader/streams/Stream.h",
                                         "engine/reader/settings/Outline.h"],
            "engine/reader/Object.h": [],
            "engine/reader/streams/Stream.h": [],
            "engine/reader/streams/Stream.cpp": ["engine/reader/Object.h"],
            "engine/reader/settings/Outline.h": [],
            "engine/reader/settings/Outline.cpp": ["engine/reader/Object.h"],
        }, {pair})
        self.assertEqual(len(faults), 1)
        self.assertIn("engine/reader, engine/reader/settings, engine/reader/streams", faults[0])


class UnitCyclesTest(unittest.TestCase):
    """Units (a header and its source) of one folder that include each other."""

    # Parser.cpp builds the types; Types.cpp calls back into Parser.h.
    CYCLE = {
        "engine/content/Parser.h": [],
        "engine/content/Parser.cpp": ["engine/content/Parser.h", "engine/content/Types.h"],
        "engine/content/Types.h": [],
        "engine/content/Types.cpp": ["engine/content/Types.h", "engine/content/Parser.h"],
        "engine/content/Base.h": [],
    }
    LISTED = {("engine/content", frozenset({"Parser", "Types"})): "the parser builds its types"}

    def check(self, files, allowed_units=frozenset()):
        return CheckLayersTest.check(self, files, frozenset(), allowed_units)

    def test_sources_that_include_each_others_headers_fail_with_the_lines(self):
        faults = self.check(self.CYCLE)
        self.assertEqual(len(faults), 1)
        self.assertIn("units of engine/content include each other: Parser, Types", faults[0])
        self.assertIn("engine/content/Parser.cpp:2 includes engine/content/Types.h", faults[0])
        self.assertIn("engine/content/Types.cpp:2 includes engine/content/Parser.h", faults[0])

    def test_a_listed_cycle_passes_only_while_it_is_exactly_as_listed(self):
        self.assertEqual(self.check(self.CYCLE, self.LISTED), [])
        grown = dict(self.CYCLE, **{
            "engine/content/Base.cpp": ["engine/content/Parser.h"],
            "engine/content/Types.h": ["engine/content/Base.h"],
        })
        faults = self.check(grown, self.LISTED)
        self.assertEqual(len(faults), 1)
        self.assertIn("for engine/content has grown: Base, Parser, Types", faults[0])
        gone = dict(self.CYCLE, **{"engine/content/Types.cpp": ["engine/content/Types.h"]})
        faults = self.check(gone, self.LISTED)
        self.assertEqual(len(faults), 1)
        self.assertIn("no cycle left between these units of engine/content: Parser, Types",
                      faults[0])

    def test_a_listed_cycle_that_lost_a_unit_fails(self):
        listed = {("engine/content", frozenset({"Base", "Parser", "Types"})): "as it was"}
        faults = self.check(self.CYCLE, listed)
        self.assertEqual(len(faults), 1)
        self.assertIn("for engine/content has shrunk: Parser, Types", faults[0])

    def test_a_cycle_in_another_folder_than_listed_fails(self):
        listed = {("engine/fonts", frozenset({"Parser", "Types"})): "elsewhere"}
        faults = self.check(self.CYCLE, listed)
        self.assertEqual(len(faults), 2)
        self.assertIn("units of engine/content include each other", faults[0])
        self.assertIn("no cycle left between these units of engine/fonts", faults[1])

    def test_a_unit_with_its_own_header_a_chain_and_a_cycle_through_a_subfolder_pass(self):
        # Base <- Types <- Parser is a chain; Parser and Front meet only
        # through the subfolder, which the folder check sees.
        self.assertEqual(self.check({
            "engine/content/Base.h": [],
            "engine/content/Base.cpp": ["engine/content/Base.h"],
            "engine/content/Types.h": ["engine/content/Base.h"],
            "engine/content/Types.cpp": ["engine/content/Types.h", "engine/content/Base.h"],
            "engine/content/Parser.cpp": ["engine/content/Types.h", "engine/content/sub/Part.h"],
            "engine/content/sub/Part.h": [],
            "engine/content/sub/Part.cpp": ["engine/content/Base.h"],
        }), [])
        faults = self.check({
            "engine/content/A.h": [],
            "engine/content/A.cpp": ["engine/content/sub/S.h"],
            "engine/content/sub/S.h": [],
            "engine/content/sub/S.cpp": ["engine/content/B.h"],
            "engine/content/B.h": [],
            "engine/content/B.cpp": ["engine/content/A.h"],
        })
        self.assertEqual(len(faults), 1)
        self.assertIn("folders include each other", faults[0])

    def test_the_listing_names_every_cycle_of_every_folder(self):
        with tempfile.TemporaryDirectory() as root:
            for path, included in dict(self.CYCLE, **{
                    "app/A.h": [], "app/A.cpp": ["app/B.h"],
                    "app/B.h": [], "app/B.cpp": ["app/A.h"]}).items():
                source = pathlib.Path(root, path)
                source.parent.mkdir(parents=True, exist_ok=True)
                source.write_text("".join(f'#include "{target}"\n' for target in included))
            cycles = check_layers.unit_cycles(check_layers.read_includes(pathlib.Path(root)))
        self.assertEqual([(folder, sorted(names)) for folder, names, _ in cycles],
                         [("app", ["A", "B"]), ("engine/content", ["Parser", "Types"])])


if __name__ == "__main__":
    unittest.main()
