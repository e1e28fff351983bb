# The fuzz targets, three words each: the name, its source in fuzz/ and the
# library it reads with. `make fuzz` builds them with libFuzzer (see also the
# Makefile's FUZZ_TARGETS); the test build runs each seed corpus,
# fuzz/corpus/<name>, through the target as an ordinary test.
set(TV_FUZZ_TARGETS
    inflate InflateFuzzer.cpp tv_reader
    lzw LzwFuzzer.cpp tv_reader
    parser ParserFuzzer.cpp tv_reader
    ccitt CcittFuzzer.cpp tv_reader
    dct DctFuzzer.cpp tv_reader
    xref XrefFuzzer.cpp tv_reader
    document DocumentFuzzer.cpp tv_reader
    cff CffFuzzer.cpp tv_fonts
    type1 Type1Fuzzer.cpp tv_fonts
    fontid FontidFuzzer.cpp tv_fonts
    fonts FontsFuzzer.cpp tv_fonts
    colour ColourFuzzer.cpp tv_content
    jbig2 Jbig2Fuzzer.cpp tv_decoders
    image ImageFuzzer.cpp tv_writer
    host_font HostFontFuzzer.cpp tv_writer
    jpx JpxFuzzer.cpp tv_decoders
    copy CopyFuzzer.cpp tv_writer
    truetype TruetypeFuzzer.cpp tv_writer
    font_metrics FontMetricsFuzzer.cpp tv_writer
    content ContentFuzzer.cpp tv_content
    shading ShadingFuzzer.cpp tv_content
    cmap CMapFuzzer.cpp tv_maps
    tounicode ToUnicodeFuzzer.cpp tv_maps
    rawscanner RawScannerFuzzer.cpp tv_writer
    ini IniFuzzer.cpp tv_platform
    update UpdateFuzzer.cpp tv_job
    pagerange PagerangeFuzzer.cpp tv_app
    raw_update RawUpdateFuzzer.cpp tv_job
    text_reading TextReadingFuzzer.cpp tv_writer)

# Calls `function` with the name, source and library of each target.
macro(tv_for_each_fuzz_target function)
  set(_tv_fuzz_rest ${TV_FUZZ_TARGETS})
  while(_tv_fuzz_rest)
    list(POP_FRONT _tv_fuzz_rest _tv_fuzz_name _tv_fuzz_source _tv_fuzz_library)
    cmake_language(CALL ${function} ${_tv_fuzz_name} ${_tv_fuzz_source} ${_tv_fuzz_library})
  endwhile()
endmacro()
