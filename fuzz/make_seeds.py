#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed is small and deterministic; the README beside this script says in
one line how each group was made. Run again after changing a seed.
"""
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def lzw_encode(data: bytes, early_change: int = 1) -> bytes:
    """PDF LZW (MSB first), mirroring the decoder's code-width steps."""
    codes = []
    state = {"next": 258, "first": True, "width": 9}

    def emit(code):
        codes.append((code, state["width"]))
        if code == 256:
            state.update(next=258, first=True, width=9)
            return
        if state["first"]:
            state["first"] = False
            return
        state["next"] += 1
        for limit, width in ((512, 10), (1024, 11), (2048, 12)):
            if state["next"] + early_change == limit:
                state["width"] = width

    table, nxt, cur = {}, 258, b""
    emit(256)
    for byte in data:
        ext = cur + bytes([byte])
        if len(ext) == 1 or ext in table:
            cur = ext
            continue
        emit(cur[0] if len(cur) == 1 else table[cur])
        table[ext] = nxt
        nxt += 1
        cur = bytes([byte])
    if cur:
        emit(cur[0] if len(cur) == 1 else table[cur])
    emit(257)
    out, buf, bits = bytearray(), 0, 0
    for code, width in codes:
        buf = (buf << width) | code
        bits += width
        while bits >= 8:
            bits -= 8
            out.append((buf >> bits) & 0xFF)
    if bits:
        out.append((buf << (8 - bits)) & 0xFF)
    return bytes(out)


TEXT = b"BT /F1 12 Tf 72 720 Td (Hello, world) Tj ET\n" * 20
ROWS = bytes([2, 1, 2, 3, 4, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0])


CMAP_HEAD = (b"%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n"
             b"12 dict begin\nbegincmap\n/CMapName /Fuzz-H def\n")
CMAP_TAIL = b"endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"

RAW_FILE = (b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            b"2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
            b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> /ColorSpace 6 0 R >> /Contents 7 0 R >>\n"
            b"endobj\n4 0 obj\n[ 8 0 R ]\nendobj\n"
            b"5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
            b"6 0 obj\n<< /CS0 [/ICCBased 9 0 R] >>\nendobj\n"
            b"7 0 obj\n<< /Length 9 >>\nstream\n0 0 m S Q\nendstream\nendobj\n"
            b"8 0 obj\n<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] >>\nendobj\n"
            b"xref\n0 9\n0000000000 65535 f \ntrailer\n<< /Size 9 /Root 1 0 R >>\n"
            b"startxref\n400\n%%EOF\n")


def seeds():
    # inflate: 4 parameter bytes (predictor, columns, colours, bits), then zlib data
    yield "inflate/text_level6", bytes([0, 0, 0, 3]) + zlib.compress(TEXT, 6)
    yield "inflate/stored", bytes([0, 0, 0, 3]) + zlib.compress(TEXT, 0)
    yield "inflate/fixed", bytes([0, 0, 0, 3]) + zlib.compress(b"abcabcabcabc", 9)
    yield "inflate/png_up", bytes([4, 3, 0, 3]) + zlib.compress(ROWS, 6)
    yield "inflate/tiff", bytes([1, 7, 2, 0]) + zlib.compress(bytes(range(64)), 6)
    # lzw: 2 parameter bytes (early change and predictor flags, columns), then codes
    yield "lzw/text", bytes([1, 0]) + lzw_encode(TEXT, 1)
    yield "lzw/early0", bytes([0, 0]) + lzw_encode(bytes(range(256)) * 3, 0)
    yield "lzw/png", bytes([3, 2]) + lzw_encode(ROWS, 1)
    # parser: object syntax
    yield "parser/dict", b"<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] >>"
    yield "parser/strings", b"(a(b)c\\101\\n) <48 65 6C6C 6F> /A#42C -3.5 .5 true null"
    yield "parser/stream", b"<< /Length 8 /Filter /AHx >>\nstream\n48656C6C\nendstream\n"
    flate = zlib.compress(TEXT)
    yield "parser/flate_stream", (b"<< /Length %d /Filter [/FlateDecode] >>\nstream\n" % len(flate)
                                  + flate + b"\nendstream\n")
    yield "parser/nesting", b"[" * 600 + b"<<" * 10
    yield "parser/inline_image", b"q BI /W 2 /H 1 /BPC 8 ID \x00\xff EI Q"
    # cmap: the text of a CMap; "usecmap" is served by the input itself
    yield "cmap/ranges", CMAP_HEAD + (
        b"1 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
        b"2 begincidrange <20> <7e> 1 <8140> <817e> 633 endcidrange\n"
        b"2 begincidchar <80> 99 <9ffc> 7000 endcidchar\n") + CMAP_TAIL
    yield "cmap/vertical_usecmap", CMAP_HEAD + (
        b"/WMode 1 def\n/Identity-V usecmap\n"
        b"1 begincidrange <0000> <00ff> 10 endcidrange\n") + CMAP_TAIL
    yield "cmap/self_usecmap", CMAP_HEAD + b"/Fuzz-H usecmap\n1 begincidchar <41> 5 endcidchar\n"
    yield "cmap/four_bytes", (b"1 begincidrange <00000000> <000000ff> 1 endcidrange\n"
                              b"1 begincidchar <0102030405> 9 endcidchar\n")
    # tounicode: a width selector byte (0: 8 bits, 1: 16, 2: 32), then the text
    yield "tounicode/bfchar_bfrange", b"\x01" + CMAP_HEAD + (
        b"1 begincodespacerange <0000> <ffff> endcodespacerange\n"
        b"3 beginbfchar <0001> <0041> <0002> <00660069> <0003> <D83DDE00> endbfchar\n"
        b"2 beginbfrange <0010> <0020> <0061> <0030> <0032> [<0041> <0042> <00430044>]\n"
        b"endbfrange\n") + CMAP_TAIL
    yield "tounicode/eight_bit", b"\x00" + (
        b"2 beginbfchar <41> <0391> <42> <0392> endbfchar\n"
        b"1 beginbfrange <61> <7a> <03b1> endbfrange\n")
    yield "tounicode/usecmap", b"\x02/Fuzz usecmap\n1 beginbfchar <00000001> <263A> endbfchar\n"
    yield "tounicode/bad_entries", b"\x01" + (
        b"2 beginbfchar <0001> 0041 <12345678901234567890> <0041> endbfchar\n"
        b"1 beginbfrange <ffff> <0000> <0041> endbfrange\n"
        b"1 beginbfrange <0000> <ffff> <fffffffe> endbfrange\n")
    # rawscanner: a window size byte, then the text of an existing file
    yield "rawscanner/page_and_objects", b"\x10" + RAW_FILE
    yield "rawscanner/inline_annots", b"\x40" + (
        b"3 0 obj\n<< /Type /Page /Annots [ << /Rect [0 0 9 9] >> 7 0 R ] "
        b"/Resources << /ColorSpace << /CS1 /DeviceRGB >> >> >>\nendobj\n")
    yield "rawscanner/glued_xref", b"\x00" + (
        b"xref\n0 30000000000000 65535 f \n0000000017 00000 n \ntrailer\n"
        b"<< /Size 2 /Root 1 0 R >>\nstartxref\n9\n%%EOF\n")


def stream(entries: bytes, data: bytes) -> bytes:
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (entries, len(data), data)


INVERT = stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1]", b"{ 1 exch sub }")
AVERAGE = stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", b"{ add 2 div }")
ECHO = b"<< /FunctionType 2 /Domain [-1 2] /C0 [0] /C1 [1] /N 1 >>"


def colour_seeds():
    """Objects of the function and colour-space tests, one per seed."""
    yield "colour/identity", b"/Identity"
    yield "colour/sampled_ramp", stream(
        b"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", b"\x00\xff")
    yield "colour/sampled_bilinear", stream(
        b"/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
        b"\x00\x33\x66\xff")
    yield "colour/sampled_12bit", stream(
        b"/FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [2] /BitsPerSample 12 "
        b"/Encode [1 0] /Decode [1 0 0 2]", b"\xab\xcd\xef\x01\x23\x45")
    yield "colour/exponential", b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 2 >>"
    yield "colour/stitching", (b"<< /FunctionType 3 /Domain [0 1] /Functions [%s %s] "
                               b"/Bounds [0.5] /Encode [1 0 0 1] >>" % (ECHO, ECHO))
    yield "colour/calculator", stream(
        b"/FunctionType 4 /Domain [0 1] /Range [0 1]",
        b"{ dup 0.5 gt { pop 1 } { 2 mul 3 1 roll 1 index copy 7 0 idiv 1 31 bitshift } ifelse }")
    yield "colour/calculator_ops", stream(
        b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1]",
        b"{ 2 copy atan sin exch 90 mul cos 2.5 round -2.5 truncate cvi cvr abs neg "
        b"exp 1 add ln 10 log sqrt floor ceiling true false xor not pop 3 eq 4 ne pop "
        b"2 le 1 ge 0 gt 1 lt and or pop dup 2 index 4 -1 roll 12 10 and 3 or 5 xor pop "
        b"1 sub mul 2 div }")
    yield "colour/device_names", b"/DeviceCMYK"
    yield "colour/pattern", b"[/Pattern [/Pattern /DeviceRGB]]"
    yield "colour/calrgb", b"[/CalRGB << /Gamma [2.2 2.2 2.2] /WhitePoint [0.95 1 1.09] >>]"
    yield "colour/lab", b"[/Lab << /WhitePoint [0.95 1 1.09] /Range [0 100 -50 -10] >>]"
    yield "colour/iccbased", b"[/ICCBased %s]" % stream(b"/N 3 /Range [0 1 0 1 0 1]", b"profile")
    yield "colour/indexed", b"[/Indexed /DeviceRGB 2 (abcdef)]"
    yield "colour/indexed_stream", b"[/I [/Lab << >>] 1 %s]" % stream(b"", b"\xff\x00\x80\x10")
    yield "colour/separation", b"[/Separation /Cyan /DeviceGray %s]" % INVERT
    yield "colour/devicen", b"[/DeviceN [/Cyan /Spot] /DeviceGray %s << >>]" % AVERAGE
    yield "colour/blend_modes", b"[/Foo /Screen /Multiply]"


FIXTURES = pathlib.Path(__file__).resolve().parent.parent / "tests" / "fixtures"


def xref_seeds():
    """The PDF fixtures, generated and encrypted, as whole files."""
    for folder in ("pdf", "encrypted"):
        for path in sorted((FIXTURES / folder).glob("*.pdf")):
            yield "xref/%s-%s" % (folder, path.stem), path.read_bytes()


def document_seeds():
    """Our generator's files and the qpdf-made ones, as whole documents."""
    for folder in ("pdf", "qpdf"):
        for path in sorted((FIXTURES / folder).glob("*.pdf")):
            yield "document/%s-%s" % (folder, path.stem), path.read_bytes()


def raw_update_seeds():
    """PDF fixtures behind a 0 byte (the raw update), text files behind an odd
    byte whose bits choose the text-block options."""
    for name in ("minimal", "three-pages", "page-tree-levels", "page-tree-loop", "incremental",
                 "rc4-40-empty-user", "no-startxref", "xref-stream", "prev-cycle",
                 "repeated-page", "inline-page", "id-empty-user-r2-empty",
                 "id-empty-user-r2-odd", "id-empty-user-r3-none", "loop-open-string-1",
                 "loop-open-string-2", "mangled-kids", "stream-past-end",
                 "raw-reopen-fewer-pages", "page-tree-kid-4000000", "page-box-names-size",
                 "long-length-not-last", "info-keys", "info-keys-rc4", "raw-page-array-open",
                 "inherited-strings-rc4", "inherited-strings-rc4-generation-0",
                 "inherited-strings-aes", "shared-strings-rc4"):
        yield "raw_update/pdf-%s" % name, b"\x00" + (FIXTURES / "pdf" / (name + ".pdf")).read_bytes()
    texts = {
        "utf8-bom": b"\xef\xbb\xbfCaf\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad\r\nnext line\n",
        "utf16le-bom": "\ufeffTab\there\r\n\x0cpage two\n".encode("utf-16-le"),
        "utf16be-bom": "\ufeffLine one\rLine two\n".encode("utf-16-be"),
        "mixed-line-ends": b"a\r\nb\rc\nd\n\r\n\n\te",
        "form-feeds": b"one\x0ctwo\n\x0c\n\x0c\x0cthree",
        "overlong-word": b"short " + b"w" * 400 + b" tail",
    }
    for flags, (name, text) in zip((0x07, 0x03, 0x87, 0x45, 0x25, 0x13), texts.items()):
        yield "raw_update/text-%s" % name, bytes([flags]) + text


def damaged_objstm_pages():
    """120 pages under 5 inner nodes of 24, every object in one of 8 Flate
    object streams of about 16, dealt in turn, damaged as the input the
    update fuzzer once failed on was in its file of 3,000 pages
    (large/update/regression-page-generation-objstm): the stream
    that holds the second node does not inflate past its first bytes; in
    the fourth node's kids, past the tenth, the first node's eighth page is
    named with generation 373639, two bare integers follow and earlier text
    comes again, shifting the rest of that stream past its offsets; the
    offsets of the fifth node's stream run together into huge numbers,
    shifting all its objects; both those streams fail their zlib check."""
    sys.path.insert(0, str(FIXTURES))
    from make_fixtures import objstm_page_bodies  # noqa: E402
    from pdfgen import PdfBuilder, compressed_entry, file_id  # noqa: E402
    pages, per_node, per_stream, first_inner = 120, 24, 16, 3
    first_page = first_inner + pages // per_node
    bodies = objstm_page_bodies(pages, per_node)
    numbers = sorted(bodies)
    streams = -(-len(numbers) // per_stream)
    first_stream = numbers[-1] + 1
    b = PdfBuilder("1.5")
    for s in range(streams):
        members = [n for k, n in enumerate(numbers) if k % streams == s]
        pairs, texts, position = [], [], 0
        for n in members:
            pairs.append("%d %d" % (n, position))
            texts.append(bodies[n] + "\n")
            position += len(texts[-1])
        head = " ".join(pairs) + "\n"
        body = "".join(texts)
        first = len(head)
        bad_check = True
        if first_inner + 3 in members:
            tenth = "%d 0 R " % (first_page + 3 * per_node + 9)
            at = body.index(tenth) + len(tenth)
            body = (body[:at] + "%d 373639 R 360 1381 " % (first_page + 7) +
                    body[at - 20:at] + body[at:])
        elif first_inner + 4 in members:
            last = head.rstrip("\n").split(" ")
            head = " ".join(last[:-3] + [last[-3] + "75422785", "383" + last[-1]]) + "\n"
        else:
            bad_check = False
        data = bytearray(zlib.compress((head + body).encode("ascii"), 9))
        if first_inner + 1 in members:
            at = len(data) * 15 // 100
            data[at:at + 8] = b"\0\0\0\1\0\0\0\1"
        if bad_check:
            data[-1] ^= 0x5A
        number = first_stream + s
        b.add_stream(number, "/Type /ObjStm /N %d /First %d /Filter /FlateDecode"
                     % (len(members), first), bytes(data))
        for index, n in enumerate(members):
            b.set_entry(n, compressed_entry(number, index))
    b.write_xref_stream(first_stream + streams, root="1 0 R",
                        id_=file_id("objstm-120-pages-damaged"))
    b.write_startxref()
    return b.data()


def update_seeds():
    """The update target's damaged object streams at a size that a sanitizer
    build stamps within the fuzzing time-out."""
    yield "update/objstm-120-pages-damaged", damaged_objstm_pages()
    yield "update/pdf-page-takes-image-keys", (FIXTURES / "pdf" / "page-takes-image-keys.pdf").read_bytes()


def content_seeds():
    """Page content over the fuzz target's built-in resources; the first
    byte sets the target's answers (64: walk hidden content, 8: forms by
    reference, 32: no images or patterns)."""
    pages = {
        "paths": b"q 1 0 0 1 10 10 cm 0 0 m 10 0 l 10 10 l h f 0 0 5 5 re W n "
                 b"1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y b* Q 2 w [3 1] 0 d 0 0 m 9 9 l S",
        "colours": b"0.5 g 1 0 0 RG 0 0 0 1 k /Icc cs 0.1 0.2 0.3 sc /Idx CS 1 SC "
                   b"/Sep cs 0.5 scn /DN CS 0.2 0.8 SCN /Lab cs 50 0 0 sc "
                   b"/Pat cs 1 0 0 /T scn /P CS /S SCN 0 0 5 5 re B",
        "forms": b"/Fm Do /Grp Do /Self Do /BadBox Do /PS Do /Res Do /Im Do",
        "gstates": b"/Ln gs /Bl gs /Tr gs /Tr4 gs /SMl gs /SMa gs /SMn gs /SMself gs",
        "optional": b"/OC /On BDC /OC /Off BDC /Hid Do EMC /OC /Md BDC 0 0 1 1 re f EMC EMC "
                    b"/Span << /ActualText <FEFF0041> >> BDC EMC /X /Y DP /Z MP",
        "faults": b"/Name w 1.5 J 1 2 3 4 5 sc foo BX bar EX Q EMC 5 5 l "
                  b"BI /W 1 /H 1 /BPC 8 /CS /G ID x EI /Missing Do 1 2",
        "text": b"BT /F1 12 Tf 1 0 0 1 5 5 Tm 14 TL (a !\") Tj [(a) 10 (b)] TJ (c) ' "
                b"1 2 (d) \" 2 Tc 3 Tw 80 Tz 2 Ts 1 Tr 0 -5 TD T* /Z 10 Tf <00010020 0a> Tj "
                b"/F9 1 Tf ET /Sh sh",
        "type3": b"BT /T3 20 Tf 10 10 Td (abab) Tj 50 Tz /U3 5 Tf (a) Tj "
                 b"/Pattern cs 0 Tr /T3 9 Tf (a) Tj ET",
        "images": b"q 10 0 0 10 0 0 cm /Im Do /ImK Do /ImM Do /ImS Do /Stencil Do "
                  b"/P cs /T scn /Stencil Do Q /OC /Off BDC /ImM Do /Stencil Do EMC",
        "inline": b"BI /W 2 /H 2 /BPC 8 /CS /G ID abcd EI BI /W 2 /H 1 /BPC 8 /CS /RGB "
                  b"/F /AHx ID 010203040506> EI BI /IM true /W 9 /H 3 /D [1 0] ID abcdef EI "
                  b"/OC /Off BDC BI /IM true /W 9 /H 3 ID aEIbcd EI EMC "
                  b"BI 12 /W 1 /H ID x EI BI /W 1 /H 1 /BPC 38 /CS /G ID x EI EI ID BI /W",
        "shadings": b"/Sh sh /Mesh sh q 0 0 9 9 re W n /Pat cs 0 1 0 /U scn 0 0 9 9 re f Q "
                    b"/Pat CS 1 0 0 /U SCN 0 0 m 9 9 l S /P cs /S scn 0 0 3 3 re f",
    }
    for name, content in pages.items():
        yield "content/" + name, b"\x00" + content
    yield "content/hidden-walked", b"\x40" + pages["optional"]
    yield "content/by-reference", b"\x08" + pages["forms"]
    yield "content/type3-run", b"\x11" + pages["type3"]
    yield "content/images-hidden-walked", b"\x40" + pages["images"]


def mesh_bits(records):
    """Records of (value, bit count) fields, each padded to a whole byte."""
    out = bytearray()
    for fields in records:
        value, bits = 0, 0
        for field, width in fields:
            value, bits = (value << width) | field, bits + width
        pad = (-bits) % 8
        out += (value << pad).to_bytes((bits + pad) // 8, "big")
    return bytes(out)


def shading_seeds():
    """Shadings of the seven types and tiling and shading patterns, as the
    shading target parses them; hostile ones among them."""
    ramp = b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>"
    rgb = b"/ColorSpace /DeviceRGB /Function " + ramp
    yield "shading/function", (b"<< /ShadingType 1 /Domain [0 2 0 1] /Matrix [100 0 0 100 0 0] "
                               b"/ColorSpace /DeviceRGB /Function " + INVERT.replace(
                                   b"/Domain [0 1]", b"/Domain [0 2 0 1]").replace(
                                   b"{ 1 exch sub }", b"{ add 3 div dup dup }").replace(
                                   b"/Range [0 1]", b"/Range [0 1 0 1 0 1]") + b" >>")
    yield "shading/axial", (b"<< /ShadingType 2 /Coords [0 0 300 0] /Extend [true false] "
                            b"/BBox [0 0 200 200] /Background [0 0 1] " + rgb + b" >>")
    yield "shading/radial", (b"<< /ShadingType 3 /Coords [100 100 10 150 100 80] "
                             b"/Extend [true true] " + rgb + b" >>")
    yield "shading/radial_enclosed", (b"<< /ShadingType 3 /Coords [100 100 10 100 100 80] "
                                      b"/Extend [true true] " + rgb + b" >>")
    mesh = b"/BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 255 0 255 0 1 0 1 0 1]"
    triangles = mesh_bits([[(0, 8), (x, 8), (y, 8), (c, 8), (255 - c, 8), (c, 8)]
                           for x, y, c in ((0, 0, 0), (200, 0, 255), (0, 200, 128),
                                           (200, 200, 30))])
    yield "shading/free_form", stream(b"/ShadingType 4 /BitsPerFlag 8 /ColorSpace /DeviceRGB "
                                      + mesh, triangles)
    lattice = mesh_bits([[(x * 100, 8), (y * 100, 8), (x * 120, 8), (y * 120, 8), (0, 8)]
                         for y in range(3) for x in range(3)])
    yield "shading/lattice", stream(b"/ShadingType 5 /VerticesPerRow 3 /ColorSpace /DeviceRGB "
                                    + mesh, lattice)
    square = [(0, 0), (60, 0), (120, 0), (180, 0), (180, 60), (180, 120), (180, 180), (120, 180),
              (60, 180), (0, 180), (0, 120), (0, 60)]
    coons = mesh_bits([[(0, 8)] + [(v, 8) for p in square for v in p] +
                       [(c, 8) for c in (0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255)],
                       [(1, 8)] + [(v, 8) for p in square[:8] for v in p] +
                       [(c, 8) for c in (9, 9, 9, 200, 200, 200)]])
    yield "shading/coons", stream(b"/ShadingType 6 /BitsPerFlag 8 /ColorSpace /DeviceRGB "
                                  + mesh, coons)
    tensor = mesh_bits([[(0, 8)] + [(v, 8) for p in square + square[1:5] for v in p] +
                        [(c, 8) for c in (0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255)]])
    yield "shading/tensor", stream(b"/ShadingType 7 /BitsPerFlag 8 /ColorSpace /DeviceRGB "
                                   + mesh, tensor)
    yield "shading/coons_function", stream(
        b"/ShadingType 6 /BitsPerFlag 8 /BitsPerCoordinate 8 /BitsPerComponent 8 "
        b"/Decode [0 255 0 255 0 1] " + rgb,
        mesh_bits([[(0, 8)] + [(v, 8) for p in square for v in p] + [(0, 8), (90, 8), (180, 8),
                                                                      (255, 8)]]))
    yield "shading/bad_widths", stream(b"/ShadingType 4 /BitsPerFlag 8 /BitsPerCoordinate 33 "
                                       b"/BitsPerComponent 8 /ColorSpace /DeviceGray "
                                       b"/Decode [0 1 0 1 0 1]", b"\x00" * 8)
    yield "shading/no_rows", stream(b"/ShadingType 5 /VerticesPerRow 0 /BitsPerCoordinate 8 "
                                    b"/BitsPerComponent 8 /ColorSpace /DeviceGray "
                                    b"/Decode [0 1 0 1 0 1]", b"\x00" * 8)
    yield "shading/tiling", stream(b"/PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 20 20] "
                                   b"/XStep 25 /YStep -25 /Matrix [1 0.5 0 1 3 3] "
                                   b"/Resources << >>", b"1 0 0 rg 0 0 10 10 re f 0 0 m 20 20 l S")
    yield "shading/uncoloured", stream(b"/PatternType 1 /PaintType 2 /TilingType 1 "
                                       b"/BBox [0 0 4 4] /XStep 4 /YStep 4",
                                       b"0 0 2 2 re f /P scn")
    yield "shading/tiny_steps", stream(b"/PatternType 1 /PaintType 1 /BBox [0 0 1 1] "
                                       b"/XStep 0.001 /YStep 0.001", b"0 0 1 1 re f")
    yield "shading/pattern", (b"<< /PatternType 2 /Matrix [2 0 0 2 10 10] /Shading "
                              b"<< /ShadingType 3 /Coords [0 0 0 0 0 50] /Background [1 1 0] "
                              + rgb + b" >> >>")


PFA = (b"%!PS-AdobeFont-1.0: Seed 001.000\n%%Title: Seed\n"
       b"/FontName /Seed-Regular def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
       b"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
       b"dup 32 /space put\ndup 8#101 /A put dup 66 /B put\nreadonly def\n"
       b"currentdict end\ncurrentfile eexec\n")


def pfb_segment(kind, data):
    return bytes([0x80, kind]) + len(data).to_bytes(4, "little") + data


def font_seeds():
    """Font programs: the CFF fixtures, and small Type 1 programs."""
    cffs = sorted((FIXTURES / "fonts").glob("*.cff"))
    for path in cffs:
        yield "cff/%s" % path.stem, path.read_bytes()
        yield "fontid/%s" % path.stem, path.read_bytes()
    yield "cff/stray-byte", b"\n" + (FIXTURES / "fonts" / "charset0-enc0.cff").read_bytes()
    pfb = (pfb_segment(1, PFA) + pfb_segment(2, bytes(range(256))) +
           pfb_segment(1, b"0" * 64 + b"\ncleartomark\n") + b"\x80\x03")
    standard = PFA.replace(b"/Encoding 256 array", b"/Encoding StandardEncoding def")
    for name, data in (("pfa", PFA), ("pfb", pfb), ("standard", standard),
                       ("cr-lines", PFA.replace(b"\n", b"\r"))):
        yield "type1/" + name, data
    yield "fontid/pfa", PFA
    yield "fontid/pfb", pfb
    yield "fontid/truetype", b"\x00\x01\x00\x00" + bytes(60)
    yield "fontid/collection", b"ttcf" + bytes(8)
    cff = (FIXTURES / "fonts" / "cid-fdselect3.cff").read_bytes()
    header = b"OTTO" + (2).to_bytes(2, "big") + bytes(6)
    header += b"head" + bytes(12) + b"CFF " + bytes(4) + (44).to_bytes(4, "big") + bytes(4)
    yield "fontid/opentype-cid", header + cff


def jbig2_seeds():
    """The JBIG2 fixtures: two bytes of globals length, the globals, the page."""
    for page in sorted((FIXTURES / "jbig2").glob("*.jb2")):
        if page.name.endswith(".glob.jb2"):
            continue
        globals_path = page.with_name(page.stem + ".glob.jb2")
        globals_data = globals_path.read_bytes() if globals_path.exists() else b""
        yield ("jbig2/%s" % page.stem,
               len(globals_data).to_bytes(2, "big") + globals_data + page.read_bytes())


def sfnt(tables, version=0x00010000):
    """A font file: directory sorted by tag, tables padded to four bytes."""
    tags = sorted(tables)
    count = len(tags)
    power = 1
    while power * 2 <= count:
        power *= 2
    selector = power.bit_length() - 1
    head = struct.pack(">IHHHH", version, count, power * 16, selector, count * 16 - power * 16)
    offset = 12 + 16 * count
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += tag + struct.pack(">III", 0, offset, len(data))
        data += b"\0" * (-len(data) % 4)
        body += data
        offset += len(data)
    return head + directory + body


def collection(faces):
    """A TrueType collection whose faces keep tables of their own."""
    offset = 12 + 4 * len(faces)
    starts = []
    for tables in faces:
        starts.append(offset)
        offset += 12 + 16 * len(tables)
    header = b"ttcf" + struct.pack(">II", 0x00010000, len(faces))
    header += b"".join(struct.pack(">I", start) for start in starts)
    directories, body = b"", b""
    for tables in faces:
        count = len(tables)
        directories += struct.pack(">IHHHH", 0x00010000, count, 0, 0, 0)
        for tag in sorted(tables):
            data = tables[tag]
            directories += tag + struct.pack(">III", 0, offset, len(data))
            data += b"\0" * (-len(data) % 4)
            body += data
            offset += len(data)
    return header + directories + body


def cmap_format4(codes, platform=3, encoding=1, array=False):
    """One Windows subtable: a segment per code, or one array-mapped segment."""
    if array:
        first, last = min(codes), max(codes)
        segments = [(first, last, 0, 4)]
        glyphs = [codes.get(c, 0) for c in range(first, last + 1)]
    else:
        segments = [(c, c, (g - c) & 0xFFFF, 0) for c, g in sorted(codes.items())]
        glyphs = []
    segments.append((0xFFFF, 0xFFFF, 1, 0))
    n = len(segments)
    body = struct.pack(">HHHHHHH", 4, 16 + 8 * n + 2 * len(glyphs), 0, 2 * n, 2, 0, 2 * n - 2)
    body += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\0\0"
    body += b"".join(struct.pack(">H", s[0]) for s in segments)
    body += b"".join(struct.pack(">H", s[2]) for s in segments)
    body += b"".join(struct.pack(">H", 2 * n if s[3] else 0) for s in segments)
    body += b"".join(struct.pack(">H", g) for g in glyphs)
    return struct.pack(">HHHHI", 0, 1, platform, encoding, 12) + body


def box_glyph(advance):
    right = max(advance - 50, 60)
    return struct.pack(">hhhhhHHBBBBhhhhhhhh", 1, 50, 0, right, 700, 3, 0, 1, 1, 1, 1,
                       50, right - 50, 0, 50 - right, 0, 0, 700, 0)


def composite_glyph(components):
    """A composite glyph of the components, placed by word offsets."""
    glyph = struct.pack(">hhhhh", -1, 0, 0, 600, 700)
    for i, component in enumerate(components):
        more = 0x20 if i + 1 < len(components) else 0
        glyph += struct.pack(">HHhh", 0x0003 | more, component, 100 * i, 0)
    return glyph


def face_tables(advances=(500, 600, 700), cmap=None, short_loca=False, code_pages=1,
                first_char=0x20, os2_version=3, composites=None):
    """A small TrueType face: a box glyph per advance, 'A' and 'B' mapped;
    `composites` maps a glyph to the glyphs it is made of."""
    n = len(advances)
    glyf, loca = b"", b""
    for index, glyph in enumerate(list(advances) + [None]):
        loca += struct.pack(">H", len(glyf) // 2) if short_loca else struct.pack(">I", len(glyf))
        if glyph is not None and composites and index in composites:
            glyf += composite_glyph(composites[index])
        elif glyph is not None:
            glyf += box_glyph(glyph)
    name_strings = [(1, "Seed Sans"), (2, "Regular"), (4, "Seed Sans"), (6, "SeedSans")]
    records, strings = b"", b""
    for name_id, text in name_strings:
        wide = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(wide), len(strings))
        strings += wide
    name = struct.pack(">HHH", 0, len(name_strings), 6 + 12 * len(name_strings)) + records + strings
    os2 = struct.pack(">HhHHH", os2_version, 500, 400, 5, 0) + struct.pack(">10h", *([100] * 10))
    os2 += struct.pack(">h10sIIII4sHHHhhhHH", 0, b"\0" * 10, 1, 0, 0, 0, b"SEED", 0x40,
                       first_char, 0xFFFF, 800, -200, 0, 900, 250)
    if os2_version >= 1:
        os2 += struct.pack(">II", code_pages, 0)
    if os2_version >= 2:
        os2 += struct.pack(">hhHHH", 500, 700, 0, 32, 2)
    return {
        b"head": struct.pack(">IIIIHH16shhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 11, 1000,
                             b"\0" * 16, 0, -200, 1000, 800, 0, 8, 2, 0 if short_loca else 1, 0),
        b"hhea": struct.pack(">IhhhHhhhhhh8shH", 0x10000, 800, -200, 0, max(advances), 50, 50,
                             max(advances), 1, 0, 0, b"\0" * 8, 0, n),
        b"maxp": struct.pack(">IHHHHHH16s", 0x10000, n, 4, 1, 0, 0, 2, b"\0" * 16),
        b"hmtx": b"".join(struct.pack(">Hh", a, 50) for a in advances),
        b"cmap": cmap if cmap is not None else cmap_format4({0x41: 1, 0x42: 2}),
        b"name": name,
        b"OS/2": os2,
        b"post": struct.pack(">IIhhI16s", 0x30000, 0, -100, 50, 0, b"\0" * 16),
        b"loca": loca,
        b"glyf": glyf,
    }


def host_font_seeds():
    """Faces for host_font: first byte bit 0 embed, bits 1-2 the face index."""
    yield "host_font/truetype", b"\x00" + sfnt(face_tables())
    yield "host_font/truetype_embedded", b"\x01" + sfnt(face_tables())
    yield "host_font/symbol", b"\x00" + sfnt(face_tables(
        cmap=cmap_format4({0xF041: 1, 0xF042: 2}, encoding=0), first_char=0xF020))
    yield "host_font/glyph_array_short_loca", b"\x01" + sfnt(face_tables(
        advances=(500, 600, 700, 800), cmap=cmap_format4({0x41: 1, 0x42: 2, 0x44: 3}, array=True),
        short_loca=True))
    yield "host_font/japanese_os2_v1", b"\x00" + sfnt(face_tables(code_pages=1 << 17,
                                                                   os2_version=1))
    yield "host_font/japanese_subset", b"\x01" + sfnt(face_tables(
        advances=(500, 600, 700, 800), cmap=cmap_format4({0x41: 1, 0x42: 2, 0x65E5: 3}),
        code_pages=1 << 17, os2_version=1, composites={3: [1, 2]}))
    yield "host_font/japanese_subset_cycle", b"\x01" + sfnt(face_tables(
        advances=(500, 600, 700), cmap=cmap_format4({0x41: 1, 0x42: 2}),
        code_pages=1 << 17, os2_version=1, composites={1: [2], 2: [1]}))
    yield "host_font/collection_face1", b"\x03" + collection(
        [face_tables(), face_tables(advances=(520, 640, 760, 880))])


def font_document(fonts, objects, text=b"BT /F1 12 Tf 10 10 Td (Ab) Tj ET"):
    """A one-page file whose Font dictionary holds `fonts` (text of its
    entries); `objects` maps numbers from 6 on to bodies, or to
    (dictionary entries, stream data) for streams."""
    sys.path.insert(0, str(FIXTURES))
    from pdfgen import PdfBuilder  # noqa: E402
    b = PdfBuilder("1.4")
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>")
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]"
                    " /Resources << /Font 5 0 R >> /Contents 4 0 R >>")
    b.add_stream(4, "", text)
    b.add_object(5, "<< %s >>" % fonts)
    for number, body in sorted(objects.items()):
        if isinstance(body, tuple):
            b.add_stream(number, body[0], body[1], compress=True)
        else:
            b.add_object(number, body)
    b.write_xref_table(root="1 0 R")
    b.write_startxref()
    return b.data()


CID_SYSTEM_INFO = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
EMBEDDED_CMAP = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                 b"/CMapName /Seed-H def 1 begincodespacerange <00> <FF> endcodespacerange\n"
                 b"1 begincidrange <20> <7E> 1 endcidrange 1 begincidchar <80> 300 endcidchar\n"
                 b"endcmap CMapName currentdict /CMap defineresource pop end end\n")


def fonts_seeds():
    """Documents whose fonts embed the CFF fixtures and small Type 1
    programs, composite fonts with metrics and CMaps, and the fixture PDF."""
    yield "fonts/fixture-fonts", (FIXTURES / "pdf" / "fonts.pdf").read_bytes()
    for path in sorted((FIXTURES / "fonts").glob("*.cff")):
        program = path.read_bytes()
        if path.stem.startswith("cid"):
            fonts = "/F1 6 0 R"
            objects = {
                6: "<< /Type /Font /Subtype /Type0 /BaseFont /Seed /Encoding /Identity-H"
                   " /DescendantFonts [7 0 R] >>",
                7: "<< /Type /Font /Subtype /CIDFontType0 %s /FontDescriptor 8 0 R"
                   " /DW 900 /W [1 [500 600] 3 5 700] >>" % CID_SYSTEM_INFO,
                8: "<< /Type /FontDescriptor /FontName /Seed /Flags 4 /FontFile3 9 0 R >>",
                9: ("/Subtype /CIDFontType0C", program)}
        else:
            fonts = "/F1 6 0 R"
            objects = {
                6: "<< /Type /Font /Subtype /Type1 /BaseFont /Seed /FirstChar 32 /LastChar 34"
                   " /Widths [250 300 350] /Encoding << /Differences [33 /g41 /uni20AC /Cf] >>"
                   " /FontDescriptor 7 0 R >>",
                7: "<< /Type /FontDescriptor /FontName /Seed /Flags 32 /Ascent 700"
                   " /Descent -200 /FontBBox [0 -200 1000 900] /FontFile3 8 0 R >>",
                8: ("/Subtype /Type1C", program)}
        yield "fonts/" + path.stem, font_document(fonts, objects)
    alias = "/F2 << /Subtype /TrueType /BaseFont /Arial,Bold >>"
    yield "fonts/type1-pfa", font_document("/F1 6 0 R " + alias, {
        6: "<< /Type /Font /Subtype /Type1 /BaseFont /Seed-Regular /FontDescriptor 7 0 R"
           " /ToUnicode 9 0 R >>",
        7: "<< /Type /FontDescriptor /FontName /Seed-Regular /Flags 34 /FontFile 8 0 R >>",
        8: ("", PFA),
        9: ("", b"begincmap 1 beginbfchar <41> <0066006C> endbfchar"
                b" 1 beginbfrange <61> <63> <03B1> endbfrange endcmap")})
    yield "fonts/type3", font_document("/F1 6 0 R", {
        6: "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0]"
           " /FontBBox [0 0 100 100] /CharProcs << /a 7 0 R >> /Resources << >>"
           " /Encoding << /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66"
           " /Widths [100 50] >>",
        7: ("", b"100 0 d0 0 0 100 100 re f")})
    yield "fonts/cmaps", font_document("/F1 6 0 R /F2 10 0 R /F3 6 0 R", {
        6: "<< /Type /Font /Subtype /Type0 /BaseFont /Seed /Encoding 8 0 R"
           " /DescendantFonts [7 0 R] >>",
        7: "<< /Type /Font /Subtype /CIDFontType2 %s /CIDToGIDMap 9 0 R"
           " /W [1 [500] 300 300 900] >>" % CID_SYSTEM_INFO,
        8: ("/Type /CMap", EMBEDDED_CMAP),
        9: ("", bytes(range(64))),
        10: "<< /Type /Font /Subtype /Type0 /BaseFont /Seed-V /Encoding /Identity-V"
            " /DescendantFonts [11 0 R] >>",
        11: "<< /Type /Font /Subtype /CIDFontType2 %s /DW2 [880 -1000]"
            " /W2 [1 [-900 500 880] 40 41 -800 450 870] >>" % CID_SYSTEM_INFO})


def jpx_seeds():
    """The JPEG 2000 fixtures as they are: JP2 files and bare code streams."""
    for path in sorted((FIXTURES / "jpx").iterdir()):
        if path.suffix in (".j2k", ".jp2"):
            yield "jpx/%s" % path.stem, path.read_bytes()


def cmap_byte_map(codes):
    """One Macintosh (1,0) subtable in format 6 over the codes given."""
    first, last = min(codes), max(codes)
    glyphs = [codes.get(c, 0) for c in range(first, last + 1)]
    body = struct.pack(">HHHHH", 6, 10 + 2 * len(glyphs), 0, first, len(glyphs))
    body += b"".join(struct.pack(">H", g) for g in glyphs)
    return struct.pack(">HHHHI", 0, 1, 1, 0, 12) + body


def truetype_seeds():
    """Font files for truetype: first byte bit 0 embed."""
    yield "truetype/truetype", b"\x00" + sfnt(face_tables())
    yield "truetype/truetype_embedded", b"\x01" + sfnt(face_tables())
    yield "truetype/symbol", b"\x00" + sfnt(face_tables(
        cmap=cmap_format4({0xF041: 1, 0xF042: 2}, encoding=0), first_char=0xF020))
    yield "truetype/byte_map", b"\x00" + sfnt(face_tables(cmap=cmap_byte_map({0x41: 1, 0x43: 2})))
    yield "truetype/glyph_array_os2_v0", b"\x01" + sfnt(face_tables(
        advances=(500, 600, 700, 800), cmap=cmap_format4({0x41: 1, 0x42: 2, 0x44: 3}, array=True),
        os2_version=0))
    cff = face_tables()
    del cff[b"glyf"], cff[b"loca"]
    cff[b"maxp"] = struct.pack(">IH", 0x5000, 3)
    cff[b"CFF "] = b"\x01\x00\x04\x04" + b"\x00" * 12
    yield "truetype/opentype_cff", b"\x01" + sfnt(cff, version=0x4F54544F)


AFM_SEED = (b"StartFontMetrics 4.1\nComment a seed\nFontName Seed-Roman\nFullName Seed Roman\n"
            b"FamilyName Seed\nWeight Bold\nItalicAngle -12.5\nIsFixedPitch false\n"
            b"FontBBox -10 -220 1000 900\nUnderlinePosition -100\nUnderlineThickness 50\n"
            b"EncodingScheme StandardEncoding\nCapHeight 700\nXHeight 500\nAscender 720\n"
            b"Descender -210\nStdHW 30\nStdVW 90\nStartCharMetrics 3\n"
            b"C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
            b"C 65 ; WX 700 ; N A ; B 10 0 690 700 ;\n"
            b"C -1 ; W 600 0 ; N f ; B 10 0 590 700 ; L i fi ;\nEndCharMetrics\n"
            b"StartKernData\nStartKernPairs 1\nKPX A f -40\nEndKernPairs\n"
            b"StartTrackKern 1\nTrackKern 0 6 -0.1 72 -0.5\nEndTrackKern\nEndKernData\n"
            b"StartComposites 1\nCC Aring 2 ; PCC A 0 0 ; PCC ring 200 200 ;\nEndComposites\n"
            b"EndFontMetrics\n")


def pfm_seed(char_set=0, family=0x21):
    """A PFM file: header, extension, extended text metrics, names and widths."""
    data = bytearray(199)
    struct.pack_into("<H", data, 0, 0x0100)
    struct.pack_into("<H", data, 74, 718)
    struct.pack_into("<BxxH", data, 80, 1, 400)
    data[85] = char_set
    data[90] = family
    struct.pack_into("<HBB", data, 93, 1000, 32, 34)
    struct.pack_into("<hhxxhh", data, 161, 700, 500, 210, -120)
    struct.pack_into("<hh", data, 179, 100, 50)
    data += b"PostScript\0"
    struct.pack_into("<I", data, 139, len(data))
    data += b"Seed-Roman\0"
    struct.pack_into("<I", data, 123, len(data))
    data += struct.pack("<HHH", 278, 355, 556)
    return bytes(data)


def font_metrics_seeds():
    """Files for font_metrics: first byte bits 0-1 the reader, bit 2 the font's own encoding."""
    yield "font_metrics/afm", b"\x00" + AFM_SEED
    yield "font_metrics/afm_own_encoding", b"\x04" + AFM_SEED
    yield "font_metrics/pfm", b"\x01" + pfm_seed(family=0x12)
    yield "font_metrics/pfm_symbol", b"\x05" + pfm_seed(char_set=2)
    yield "font_metrics/resource_file", b"\x02" + (
        b"PS-Resources-1.0\nFontAFM\n.\n//opt/fonts % the folder\nFontAFM\n"
        b"Fuzz=fuzz.afm\nFuzz=second.afm\nEsc\\=aped==/abs/x.afm\n.\nFontOutline\n"
        b"Fuzz=./long\\\nname.ttf\n.\nFontBDF\nFuzz=x.bdf\n.\nEncoding\nFuzz=fuzz.enc\n")
    yield "font_metrics/encoding_names", b"\x03" + b"A 65\nEuro 0x80\n% a comment\nspace 32\n"
    yield "font_metrics/encoding_unicode", b"\x03" + b"0x41 65\n0x20AC 0x80\n0xE000 1\n"


def main():
    for name, data in (list(seeds()) + list(colour_seeds()) + list(content_seeds()) +
                       list(shading_seeds()) +
                       list(xref_seeds()) + list(document_seeds()) + list(font_seeds()) +
                       list(jbig2_seeds()) + list(host_font_seeds()) + list(fonts_seeds()) +
                       list(jpx_seeds()) + list(truetype_seeds()) +
                       list(font_metrics_seeds()) + list(raw_update_seeds()) +
                       list(update_seeds())):
        path = ROOT / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


if __name__ == "__main__":
    main()
