#!/usr/bin/env python3
"""The include-layer check on small source trees made for each case."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import check_layers  # noqa: E402


class CheckLayersTest(unittest.TestCase):
    def check(self, files, allowed=frozenset()):
        """Writes files {path: [included paths]} and runs the check on them."""
        with tempfile.TemporaryDirectory() as root:
            for path, included in files.items():
                source = pathlib.Path(root, path)
                source.parent.mkdir(parents=True, exist_ok=True)
                source.write_text("".join(f'#include "{target}"\n' for target in included))
            return check_layers.check(pathlib.Path(root), allowed)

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


if __name__ == "__main__":
    unittest.main()
