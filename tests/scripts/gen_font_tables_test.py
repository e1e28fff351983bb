#!/usr/bin/env python3
"""The font tables: written again from their sources (Adobe's Core 14 AFM
files, Ghostscript's encoding files, fontTools' glyph lists), they are the
committed files byte for byte."""
import pathlib
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "scripts/gen_font_tables.py"
# The generator runs under the system's Python, where the Debian packages it
# reads through (python3-fonttools) are installed.
SYSTEM_PYTHON = "/usr/bin/python3"
TABLES = ["engine/maps/GlyphNameTable.cpp", "engine/tables/BuiltinEncodingTables.cpp",
          "engine/tables/StandardFontData.cpp",
          "engine/writer/fonts/StandardFontTemplateData.cpp",
          "engine/writer/fonts/WriterEncodingData.cpp", "engine/tables/MacGlyphOrderData.h",
          "engine/fonts/files/CffStandardData.cpp",
          "engine/writer/fonts/WriterGlyphListData.cpp"]


class GenFontTablesTest(unittest.TestCase):
    def test_the_regenerated_tables_are_the_committed_ones(self):
        with tempfile.TemporaryDirectory() as folder:
            run = subprocess.run([SYSTEM_PYTHON, str(GENERATOR), "--output-dir", folder],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            written = sorted(str(p.relative_to(folder))
                             for p in pathlib.Path(folder).rglob("*") if p.is_file())
            self.assertEqual(written, sorted(TABLES))
            for table in TABLES:
                with self.subTest(table=table):
                    self.assertEqual(pathlib.Path(folder, table).read_bytes(),
                                     (ROOT / table).read_bytes())


if __name__ == "__main__":
    unittest.main()
