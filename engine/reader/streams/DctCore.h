// The decoding engine of the DCTDecode filter: Huffman-coded JPEG (baseline,
// extended sequential 8-bit and progressive), delivered as bytes, the
// components of a pixel one after another, rows top to bottom. Interleaved
// sequential images are decoded one MCU row at a time; progressive and
// non-interleaved ones are decoded whole into per-component frame buffers at
// reset. The stream class of the filter owns the source and forwards here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/ByteSource.h"

namespace tv {

// The DecodeParms entry of the filter.
struct DctParams {
  std::int32_t color_transform = -1;  // -1: decide from the data

  static DctParams FromParams(const PdfObject& params);
};

class DctCore {
 public:
  // All frame buffers of one image together stay within this many bytes (on
  // top of the 32-bit bound per component); a larger image yields no data.
  static constexpr std::int64_t kMaxFrameBufferBytes = std::int64_t{1} << 30;
  // Scans read into the frame buffers per image; real progressive files use
  // about ten, and every scan walks the whole image.
  static constexpr int kMaxScans = 256;
  // Coefficients and DC predictors saturate here. Valid 8-bit data stays far
  // below, and the bound keeps the integer transform free of overflow.
  static constexpr std::int32_t kMaxCoefficient = 1 << 16;

  // The source must outlive the core.
  DctCore(ByteSource& source, const DctParams& params);

  // Rewinds the source, reads the headers and, for progressive and
  // non-interleaved data, decodes the whole image.
  void Reset();
  // The next sample, or -1 after the last row or when decoding failed.
  int GetChar();
  int PeekChar();
  // Frees the row and frame buffers (the stream class then closes its source).
  void Close();
  std::optional<std::string> PostScriptFilter(int level) const;

  // What the last reset read from the headers.
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  int ComponentCount() const { return component_count_; }
  bool IsProgressive() const { return progressive_; }
  std::int32_t ColorTransform() const { return color_transform_; }

 private:
  struct Component {
    int id = 0;
    int h = 1;  // sampling factors
    int v = 1;
    int quant_table = 0;
    std::int32_t prev_dc = 0;
    // How often each sample repeats across and down in the MCU.
    int h_repeat = 1;
    int v_repeat = 1;
  };
  struct ScanInfo {
    std::array<bool, 4> in_scan{};
    int component_count = 0;
    std::array<int, 4> dc_table{};
    std::array<int, 4> ac_table{};
    int first = 0;  // spectral selection
    int last = 63;
    int ah = 0;  // successive approximation
    int al = 0;
  };
  struct HuffmanTable {
    std::array<std::int32_t, 17> first_symbol{};
    std::array<std::int32_t, 17> first_code{};
    std::array<std::int32_t, 17> count{};
    std::array<std::uint8_t, 256> symbols{};
    // Codes of up to 8 bits, indexed by the next 8 bits: length (0 when the
    // code is longer or invalid) and symbol. Decoding falls back to the
    // bit-by-bit walk for the rest, with the same results.
    std::array<std::uint8_t, 256> fast_length{};
    std::array<std::uint8_t, 256> fast_symbol{};
  };
  using Block = std::array<std::int32_t, 64>;

  enum class Header { kScan, kFailed };

  // Byte and marker input.
  int Read8() { return source_.GetChar(); }
  std::int32_t Read16();
  bool Skip(std::int32_t count);
  int ReadMarker();
  Header ReadHeader();
  bool ReadFrameHeader(int marker);
  bool ReadHuffmanTables();
  bool ReadQuantTables();
  bool ReadAdobeMarker();
  bool ReadJfifMarker();
  bool ReadScanHeader();

  // Entropy-coded data.
  void FillBits(int count);
  int ReadBit();
  std::int32_t ReadBits(int count);
  int DecodeHuffman(const HuffmanTable& table);
  bool ReadAmplitude(int size, std::int32_t& value);
  void Restart();
  bool CheckRestart();
  bool ReadSequentialUnit(Component& component, int scan_index, Block& coefficients);
  bool ReadProgressiveUnit(Component& component, int scan_index, Block& coefficients);
  bool Refine(std::int32_t& coefficient);
  bool RefineBand(int from, Block& coefficients);

  // Samples.
  void TransformUnit(const Block& coefficients, int quant_table,
                     std::array<std::uint8_t, 64>& out) const;
  bool ReadMcuRow();
  bool LoadPixelRow();
  bool PrepareFrameBuffers();
  void ReadFrameScans();
  void ReadScanIntoFrame();
  void TransformFrame();

  ByteSource& source_;
  std::int32_t color_transform_;

  bool progressive_ = false;
  bool interleaved_ = false;
  bool frame_seen_ = false;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  int mcu_width_ = 8;
  int mcu_height_ = 8;
  std::int32_t buffer_width_ = 0;
  std::int32_t buffer_height_ = 0;
  std::array<Component, 4> components_{};
  ScanInfo scan_{};
  int component_count_ = 0;
  bool jfif_seen_ = false;
  bool adobe_seen_ = false;
  std::int32_t restart_interval_ = 0;
  std::array<std::array<std::uint16_t, 64>, 4> quant_tables_{};
  std::array<HuffmanTable, 4> dc_tables_{};
  std::array<HuffmanTable, 4> ac_tables_{};

  bool frame_mode_ = false;
  bool failed_ = true;                                    // no data until a reset succeeds
  std::array<std::vector<std::uint8_t>, 4> row_buffers_;  // MCU height rows each
  std::array<std::vector<std::int32_t>, 4> frame_buffers_;
  // The pixel row being delivered, components interleaved, and the next
  // image row to load (read_dy_: its row within the current MCU row).
  std::vector<std::uint8_t> pixel_row_;
  std::size_t pixel_pos_ = 0;
  std::int32_t read_y_ = 0;
  int read_dy_ = 0;

  std::int32_t restart_counter_ = 0;
  int expected_restart_ = 0xD0;
  std::int32_t eob_run_ = 0;
  std::uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  // A marker met inside entropy-coded data: bits end there, and the next
  // marker search starts with it instead of skipping past it.
  int pending_marker_ = -1;
};

}  // namespace tv
