#!/usr/bin/env python3
"""The CJK code tables: written again from Adobe's CMap resources as
Ghostscript installs them, they are the committed file byte for byte, and
the generator names no other PDF software as their source."""
import pathlib
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
import gen_cjk_cmaps  # noqa: E402

COMMITTED = ROOT / "engine/writer/fonts/CjkCMapData.cpp"
# PDF libraries and viewers whose packages carry CMap files too.
OTHER_PDF_SOFTWARE = ["poppler", "xpdf", "pdfium", "pdfbox", "pdf.js", "pdfjs", "itext",
                      "podofo", "reportlab", "okular", "evince"]


class GenCjkCMapsTest(unittest.TestCase):
    def test_the_regenerated_table_is_the_committed_one(self):
        with tempfile.TemporaryDirectory() as folder:
            output = pathlib.Path(folder, "CjkCMapData.cpp")
            gen_cjk_cmaps.main(["--output", str(output)])
            self.assertEqual(output.read_bytes(), COMMITTED.read_bytes())

    def test_the_cmaps_are_read_from_ghostscript(self):
        folder = gen_cjk_cmaps.ghostscript_cmap_dir()
        self.assertTrue(str(folder).startswith("/usr/share/ghostscript/"), folder)
        self.assertEqual(folder.name, "CMap")

    def test_no_other_pdf_software_is_named(self):
        for path in (ROOT / "scripts/gen_cjk_cmaps.py", COMMITTED):
            text = path.read_text(encoding="utf-8").lower()
            for name in OTHER_PDF_SOFTWARE:
                self.assertNotIn(name, text, f"{path.name} names {name}")


if __name__ == "__main__":
    unittest.main()
