#!/usr/bin/env python3
"""The CJK code tables: written again from Adobe's CMap resources as
Ghostscript installs them, they are the committed file byte for byte."""
import pathlib
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
import gen_cjk_cmaps  # noqa: E402

COMMITTED = ROOT / "engine/writer/fonts/CjkCMapData.cpp"


class GenCjkCMapsTest(unittest.TestCase):
    def test_the_regenerated_table_is_the_committed_one(self):
        with tempfile.TemporaryDirectory() as folder:
            output = pathlib.Path(folder, "CjkCMapData.cpp")
            gen_cjk_cmaps.main(["--output", str(output)])
            self.assertEqual(output.read_bytes(), COMMITTED.read_bytes())

    def test_the_source_is_named_as_adobes_cmap_resources(self):
        header = COMMITTED.read_text(encoding="utf-8").splitlines()[:2]
        self.assertIn("// Source: Adobe's CMap resources, BSD-3-Clause (see third_party/NOTICES).",
                      header)

    def test_the_cmaps_are_read_from_ghostscript(self):
        folder = gen_cjk_cmaps.ghostscript_cmap_dir()
        self.assertTrue(str(folder).startswith("/usr/share/ghostscript/"), folder)
        self.assertEqual(folder.name, "CMap")


if __name__ == "__main__":
    unittest.main()
