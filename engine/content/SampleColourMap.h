// How an image's samples become colours: its colour space, bits per
// component and Decode array turned into tables that give, for every sample
// value, each component in 16.16 form. For Indexed and Separation images the
// tables go on to the base or alternate space's components, so that no
// lookup table or tint transform runs per pixel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/ColourSpace.h"

namespace tv {

class PdfObject;

// Sample widths the map accepts: the tables have 2^bits entries.
inline constexpr int kMinColourMapBits = 1;
inline constexpr int kMaxColourMapBits = 16;

class SampleColourMap {
 public:
  // Builds every table. Takes over the space, also when the map ends not
  // ok. decode is the null object when the image has no Decode array.
  SampleColourMap(int bitsPerComponent, const PdfObject& decode,
                  std::unique_ptr<ColourSpace> colourSpace);
  SampleColourMap(const SampleColourMap&) = delete;
  SampleColourMap& operator=(const SampleColourMap&) = delete;

  // Largest sample value.
  std::int32_t MaxPixel() const { return (std::int32_t{1} << bitsPerComponent) - 1; }

  std::unique_ptr<ColourSpace> colourSpace;
  int bitsPerComponent;
  int componentCount = 0;
  // The Indexed space's base or the Separation space's alternate, owned by
  // colourSpace; null for other spaces.
  const ColourSpace* baseSpace = nullptr;
  int baseComponentCount = 0;
  // Per component, MaxPixel() + 1 entries; empty when not built. Not
  // clipped.
  std::array<std::vector<std::int32_t>, kMaxColourComponents> lookup;
  std::array<std::vector<std::int32_t>, kMaxColourComponents> baseLookup;
  DecodeValues decodeLow{};
  DecodeValues decodeRange{};
  // Tested by the caller right after construction; a map that is not ok is
  // not used.
  bool ok = false;

 private:
  bool ReadDecode(const PdfObject& decode);
  void BuildIndexedTables();
  void BuildSeparationTables();
};

}  // namespace tv
