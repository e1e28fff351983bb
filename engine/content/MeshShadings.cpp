/*
 * Decodes the packed vertex and patch records of mesh shading streams into stored geometry and
 * per-vertex colour values. Parse reads the bit widths and Decode ranges from the dictionary into
 * a MeshDecoding, then pulls records through a MeshBitReader, mapping each raw integer to a
 * coordinate or a 16.16 colour value and realigning to a byte after every record. Free-form
 * triangles are linked as vertices arrive, lattice triangles are built once all vertices are
 * stored, and patch records borrow a shared edge from the last stored patch. The drawing accessors
 * pass the stored values through the shading functions only when they are fetched.
 */
#include "engine/content/MeshShadings.h"

#include <cmath>
#include <optional>

#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

// Resetting the stream here makes decoding start from the first byte of the mesh data.
MeshBitReader::MeshBitReader(DataStream& stream) : stream_(stream) { stream_.Reset(); }

// bitBuffer_ holds the last byte read, and its low bitCount_ bits (0 to 7) are still unread.
// Example: with 3 bits left and n = 5, those 3 bits are taken, one byte is read, bitCount_ becomes
// 6, and that byte's top 2 bits are appended to give the 5-bit value.
bool MeshBitReader::GetBits(int n, std::uint32_t& value) {
  // Served from the buffered byte alone: the n bits just below the unread count.
  if (bitCount_ >= n) {
    bitCount_ -= n;
    value = static_cast<std::uint32_t>((std::uint64_t{bitBuffer_} >> bitCount_) &
                                       ((std::uint64_t{1} << n) - 1));
    return true;
  }
  // Otherwise the leftover bits come first as the most significant ones, then whole bytes, then
  // the top bits of a last byte.
  std::uint64_t result = 0;
  if (bitCount_ > 0) {
    result = bitBuffer_ & ((1u << bitCount_) - 1);
    n -= bitCount_;
    bitCount_ = 0;
  }
  while (n > 0) {
    const int byte = stream_.GetChar();
    if (byte < 0) {
      // A value cut off by the end of the data is dropped: value is left unchanged and the buffer
      // is emptied.
      bitCount_ = 0;
      return false;
    }
    bitBuffer_ = static_cast<std::uint32_t>(byte);
    if (n >= 8) {
      result = (result << 8) + bitBuffer_;
      n -= 8;
    } else {
      // Only the top n bits of this byte are used; the other 8 - n stay buffered for the next
      // call.
      bitCount_ = 8 - n;
      result = (result << n) + (bitBuffer_ >> bitCount_);
      n = 0;
    }
  }
  value = static_cast<std::uint32_t>(result);
  return true;
}

// With bits still buffered this is false even if no byte remains; records end with ClearBitBuffer,
// so between records it tests the stream alone.
bool MeshBitReader::AtEnd() { return bitCount_ == 0 && stream_.PeekChar() < 0; }

void MeshBitReader::Close() { stream_.Close(); }

namespace {

// An integer entry within [low, high]; none (reported) otherwise.
std::optional<int> ReadBits(const PdfDict& dict, std::string_view key, int low, int high,
                            std::string_view message) {
  const PdfObject value = dict.Lookup(key);
  // Any value that is not an integer, or lies outside [low, high], gets the one report and gives
  // no value.
  if (!value.IsInt() || value.GetInt() < low || value.GetInt() > high) {
    ReportSyntaxError(message);
    return std::nullopt;
  }
  return value.GetInt();
}

// The widths and the Decode mapping; false (reported) on a missing or
// invalid entry. With hasFlags BitsPerFlag is read; a lattice has none and
// reads VerticesPerRow in its place.
bool ReadDecoding(const PdfDict& dict, bool hasFlags, MeshDecoding& decoding,
                  std::int32_t& verticesPerRow) {
  // Each failure returns at once, so only the first bad entry is reported and decoding may be left
  // partly filled.
  const auto coordinateBits =
      ReadBits(dict, "BitsPerCoordinate", 1, kMaxMeshCoordinateBits,
               "Missing or invalid BitsPerCoordinate in shading dictionary");
  if (!coordinateBits) return false;
  const auto componentBits = ReadBits(dict, "BitsPerComponent", 1, kMaxMeshComponentBits,
                                      "Missing or invalid BitsPerComponent in shading dictionary");
  if (!componentBits) return false;
  if (hasFlags) {
    const auto flagBits = ReadBits(dict, "BitsPerFlag", 1, kMaxMeshFlagBits,
                                   "Missing or invalid BitsPerFlag in shading dictionary");
    if (!flagBits) return false;
    decoding.flagBits = *flagBits;
  } else {
    // A row of fewer than two vertices makes no triangle, and 0 would
    // divide by zero.
    const auto perRow = ReadBits(dict, "VerticesPerRow", 2, 0x7FFFFFFF,
                                 "Missing or invalid VerticesPerRow in shading dictionary");
    if (!perRow) return false;
    verticesPerRow = *perRow;
  }
  decoding.coordinateBits = *coordinateBits;
  decoding.componentBits = *componentBits;

  const PdfObject decode = dict.Lookup("Decode");
  const PdfArray* array = decode.IsArray() ? decode.GetArray() : nullptr;
  const int length = array != nullptr ? array->Count() : 0;
  // Both coordinate pairs and every complete component pair, at most 32.
  const int pairs = std::min((length - 4) / 2, kMaxColourComponents);
  std::array<double, 4 + 2 * kMaxColourComponents> numbers{};
  // ok starts false for a missing Decode or fewer than six numbers, which also keeps the loop from
  // touching a null array or using a negative pairs.
  bool ok = length >= 6;
  for (int i = 0; ok && i < 4 + 2 * pairs; ++i) {
    const PdfObject element = array->Get(i);
    ok = element.IsNum();
    numbers[static_cast<std::size_t>(i)] = ok ? element.GetNum() : 0;
  }
  if (!ok) {
    ReportSyntaxError("Missing or invalid Decode array in shading dictionary");
    return false;
  }
  // Raw values run from 0 to 2^bits - 1. Example: 8 coordinate bits and an x range [0 100] give
  // xScale = 100 / 255, so raw 255 maps to x = 100. ldexp is used because 32 coordinate bits are
  // allowed, which 1 << 32 on an int could not hold.
  const double coordinateMax = std::ldexp(1.0, decoding.coordinateBits) - 1;
  decoding.xMin = numbers[0];
  decoding.xScale = (numbers[1] - numbers[0]) / coordinateMax;
  decoding.yMin = numbers[2];
  decoding.yScale = (numbers[3] - numbers[2]) / coordinateMax;
  // componentBits is at most 16, so this int shift stays in range: 16 bits give 65535.
  const int componentMax = (1 << decoding.componentBits) - 1;
  decoding.componentCount = pairs;
  for (int k = 0; k < pairs; ++k) {
    const auto at = static_cast<std::size_t>(4 + 2 * k);
    decoding.cMin[static_cast<std::size_t>(k)] = numbers[at];
    decoding.cScale[static_cast<std::size_t>(k)] = (numbers[at + 1] - numbers[at]) / componentMax;
  }
  return true;
}

// One point, mapped; false at the end of the data.
bool ReadPoint(MeshBitReader& reader, const MeshDecoding& decoding, Point2& point) {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  if (!reader.GetBits(decoding.coordinateBits, x) || !reader.GetBits(decoding.coordinateBits, y)) {
    return false;
  }
  // The raw values are widened to double by the multiplication, so values up to 2^32 - 1 keep
  // their size.
  point = {decoding.xMin + x * decoding.xScale, decoding.yMin + y * decoding.yScale};
  return true;
}

// One colour's values in 16.16, the rest left 0; false at the end of the
// data.
bool ReadColour(MeshBitReader& reader, const MeshDecoding& decoding, ColourValue& colour) {
  // Values past componentCount stay 0, as stored vertices and corners keep only componentCount
  // values each.
  colour.fill(0);
  for (int k = 0; k < decoding.componentCount; ++k) {
    std::uint32_t value = 0;
    if (!reader.GetBits(decoding.componentBits, value)) return false;
    const auto at = static_cast<std::size_t>(k);
    // Example: 8 component bits and a Decode pair [0 1] map raw 255 to 1.0 before the conversion
    // to 16.16.
    colour[at] = ToFixed(decoding.cMin[at] + value * decoding.cScale[at]);
  }
  return true;
}

// Whether another record may be read: false at the record limit, reported
// when data remains.
bool MayReadRecord(MeshBitReader& reader, std::int32_t records) {
  // records counts the records already read, so at most kMaxMeshRecords (1 << 20) are taken; the
  // report is skipped when the data ends exactly at the limit.
  if (records < kMaxMeshRecords) return true;
  if (!reader.AtEnd()) ReportSyntaxError("Too many vertices or patches in mesh shading");
  return false;
}

// Through the functions when there are any: the first value is their input.
void ColourForDrawing(const ShadingFunctions& functions, ColourValue& colour) {
  // Without functions the decoded values are the colour itself; with them, only colour[0] is read
  // as the input and the evaluation writes into colour.
  if (functions.Empty()) return;
  FunctionValues inputs{};
  inputs[0] = FromFixed(colour[0]);
  functions.Evaluate(inputs, colour);
}

}  // namespace

void TriangleMeshShadingDef::AddVertex(const Point2& point, const ColourValue& colour) {
  points_.push_back(point);
  // Only componentCount_ values are appended, so colours_ stays at componentCount_ values per
  // vertex, in step with points_.
  colours_.insert(colours_.end(), colour.begin(), colour.begin() + componentCount_);
}

std::unique_ptr<ShadingDef> TriangleMeshShadingDef::Parse(std::int32_t type, const PdfDict& dict,
                                                          DataStream& stream, std::int64_t& work) {
  MeshDecoding decoding;
  std::int32_t verticesPerRow = 0;
  // Only type 4 records carry a flag; type 5 reads VerticesPerRow instead.
  if (!ReadDecoding(dict, type == 4, decoding, verticesPerRow)) return nullptr;
  auto shading = std::make_unique<TriangleMeshShadingDef>(type);
  if (!shading->functions.Read(dict, true, work)) return nullptr;
  // Set before any vertex is added, since AddVertex and Vertex use it as the stride.
  shading->componentCount_ = decoding.componentCount;

  MeshBitReader reader(stream);
  std::int32_t records = 0;
  // Free-form triangle building: 0 before the first vertex, 1 and 2 while
  // a triangle is opened, 3 after a triangle.
  int state = 0;
  // A record whose data runs out partway breaks out without being stored or counted.
  for (; MayReadRecord(reader, records); ++records) {
    std::uint32_t flag = 0;
    Point2 point;
    ColourValue colour;
    // Fields are read in record order: the flag (type 4 only), x, y, then the colour values.
    if ((type == 4 && !reader.GetBits(decoding.flagBits, flag)) ||
        !ReadPoint(reader, decoding, point) || !ReadColour(reader, decoding, colour)) {
      break;
    }
    shading->AddVertex(point, colour);
    // Each vertex record is padded to a whole byte, so leftover bits are dropped before the next
    // one.
    reader.ClearBitBuffer();
    if (type != 4) continue;
    const std::int32_t v = shading->VertexCount() - 1;
    // Example: vertices 0, 1, 2 make triangle {0, 1, 2}; vertex 3 with flag 1 adds {1, 2, 3};
    // vertex 4 with flag 2 then adds {1, 3, 4}. A flag 0 vertex starts over, and two more vertices
    // are needed before the next triangle; the flags of those, and of the first three vertices,
    // are read but not used.
    switch (state) {
      case 0:
        state = 1;
        break;
      case 1:
        state = 2;
        break;
      case 2:
        shading->triangles_.push_back({{v - 2, v - 1, v}});
        state = 3;
        break;
      default: {
        // State 3 is reached only after a triangle is pushed, so back() always has one here.
        const MeshTriangle last = shading->triangles_.back();
        if (flag == 0) {
          state = 1;
        } else if (flag == 1) {
          shading->triangles_.push_back({{last.vertices[1], last.vertices[2], v}});
        } else {
          shading->triangles_.push_back({{last.vertices[0], last.vertices[2], v}});
        }
        break;
      }
    }
  }
  reader.Close();
  // Charged once the stream is read, for the records counted, even when the common entries fail
  // afterwards.
  work += std::int64_t{records} * kMeshRecordWork;

  if (type == 5) {
    // Vertices past the last full row belong to no triangle.
    const std::int32_t rows = shading->VertexCount() / verticesPerRow;
    if (rows >= 2) {
      shading->triangles_.reserve(2 * static_cast<std::size_t>(rows - 1) *
                                  static_cast<std::size_t>(verticesPerRow - 1));
      for (std::int32_t i = 0; i < rows - 1; ++i) {
        for (std::int32_t j = 0; j < verticesPerRow - 1; ++j) {
          // Each grid cell splits into two triangles; with 3 per row, the cell at k = 0 gives {0,
          // 1, 3} and {1, 3, 4}.
          const std::int32_t k = i * verticesPerRow + j;
          shading->triangles_.push_back({{k, k + 1, k + verticesPerRow}});
          shading->triangles_.push_back({{k + 1, k + verticesPerRow, k + verticesPerRow + 1}});
        }
      }
    }
  }
  // Read after the mesh, so a failure here discards the decoded mesh.
  if (!shading->ReadCommonEntries(dict)) return nullptr;
  return shading;
}

std::unique_ptr<ShadingDef> TriangleMeshShadingDef::Copy() const {
  // new is used because the copy constructor is private, which make_unique cannot reach.
  return std::unique_ptr<ShadingDef>(new TriangleMeshShadingDef(*this));
}

MeshVertex TriangleMeshShadingDef::Vertex(std::int32_t i) const {
  const auto at = static_cast<std::size_t>(i);
  MeshVertex vertex{points_[at].x, points_[at].y, {}};
  // The stored values of vertex i start at i * componentCount_; the rest of the colour stays zero
  // from its initializer.
  const auto first = colours_.begin() + static_cast<std::ptrdiff_t>(at * componentCount_);
  std::copy(first, first + componentCount_, vertex.colour.begin());
  return vertex;
}

void TriangleMeshShadingDef::GetTriangle(std::int32_t i,
                                         std::array<MeshVertex, 3>& vertices) const {
  const MeshTriangle& triangle = Triangle(i);
  for (std::size_t k = 0; k < 3; ++k) {
    vertices[k] = Vertex(triangle.vertices[k]);
    // Each vertex is copied before its colour is mapped, so the stored values stay as read.
    ColourForDrawing(functions, vertices[k].colour);
  }
}

// Stores the 16 control points as one entry and the four corners' values row by row, the order
// Patch reads them back in.
void PatchMeshShadingDef::AddPatch(const MeshPatch& patch) {
  points_.push_back({patch.x, patch.y});
  for (const auto& row : patch.colour) {
    for (const ColourValue& corner : row) {
      colours_.insert(colours_.end(), corner.begin(), corner.begin() + componentCount_);
    }
  }
}

namespace {

// Type 6 patches: the four inner control points from the boundary.
void DeriveInnerPoints(std::array<std::array<double, 4>, 4>& p) {
  // The weights in each formula sum to 9 (-4 + 12 - 4 + 6 - 1), so after the ninth they sum to 1
  // and moving the whole boundary moves each inner point equally. It is applied to x and y
  // separately.
  constexpr double kNinth = 1.0 / 9.0;
  p[1][1] = (-4 * p[0][0] + 6 * (p[0][1] + p[1][0]) - 2 * (p[0][3] + p[3][0]) +
             3 * (p[3][1] + p[1][3]) - p[3][3]) *
            kNinth;
  p[1][2] = (-4 * p[0][3] + 6 * (p[0][2] + p[1][3]) - 2 * (p[0][0] + p[3][3]) +
             3 * (p[3][2] + p[1][0]) - p[3][0]) *
            kNinth;
  p[2][1] = (-4 * p[3][0] + 6 * (p[3][1] + p[2][0]) - 2 * (p[3][3] + p[0][0]) +
             3 * (p[0][1] + p[2][3]) - p[0][3]) *
            kNinth;
  p[2][2] = (-4 * p[3][3] + 6 * (p[3][2] + p[2][3]) - 2 * (p[3][0] + p[0][3]) +
             3 * (p[2][0] + p[0][2]) - p[0][0]) *
            kNinth;
}

struct GridIndex {
  int i;
  int j;
};

// Where the points of a record go, in reading order: the boundary of a new
// patch from p[0][0] round, the boundary after a shared edge, the inner
// points of a tensor-product patch.
constexpr std::array<GridIndex, 12> kFullBoundary = {{{0, 0},
                                                      {0, 1},
                                                      {0, 2},
                                                      {0, 3},
                                                      {1, 3},
                                                      {2, 3},
                                                      {3, 3},
                                                      {3, 2},
                                                      {3, 1},
                                                      {3, 0},
                                                      {2, 0},
                                                      {1, 0}}};
// The eight points after a shared edge, whose p[0][0..3] come from the previous patch.
constexpr std::array<GridIndex, 8> kSharedBoundary = {
    {{1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}}};
// Inner points in reading order, round the inner square rather than row by row.
constexpr std::array<GridIndex, 4> kInner = {{{1, 1}, {1, 2}, {2, 2}, {2, 1}}};

// The edge a patch with flag 1, 2 or 3 shares with the previous one: its
// p[0][0..3] and colours [0][0], [0][1] from these points of the previous
// patch.
constexpr std::array<std::array<GridIndex, 4>, 3> kSharedEdge = {{
    {{{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
    {{{3, 3}, {3, 2}, {3, 1}, {3, 0}}},
    {{{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
}};
constexpr std::array<std::array<GridIndex, 2>, 3> kSharedColours = {{
    {{{0, 1}, {1, 1}}},
    {{{1, 1}, {1, 0}}},
    {{{1, 0}, {0, 0}}},
}};

// On running out of data the patch is left partly filled; the caller drops it.
template <std::size_t count>
bool ReadPoints(MeshBitReader& reader, const MeshDecoding& decoding,
                const std::array<GridIndex, count>& places, MeshPatch& patch) {
  for (const GridIndex& place : places) {
    Point2 point;
    if (!ReadPoint(reader, decoding, point)) return false;
    patch.x[static_cast<std::size_t>(place.i)][static_cast<std::size_t>(place.j)] = point.x;
    patch.y[static_cast<std::size_t>(place.i)][static_cast<std::size_t>(place.j)] = point.y;
  }
  return true;
}

bool ReadCorner(MeshBitReader& reader, const MeshDecoding& decoding, MeshPatch& patch, int i,
                int j) {
  return ReadColour(reader, decoding,
                    patch.colour[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
}

}  // namespace

std::unique_ptr<ShadingDef> PatchMeshShadingDef::Parse(std::int32_t type, const PdfDict& dict,
                                                       DataStream& stream, std::int64_t& work) {
  MeshDecoding decoding;
  std::int32_t unused = 0;
  // Every patch record has a flag, so BitsPerFlag is required and the VerticesPerRow output is not
  // used.
  if (!ReadDecoding(dict, true, decoding, unused)) return nullptr;
  auto shading = std::make_unique<PatchMeshShadingDef>(type);
  if (!shading->functions.Read(dict, true, work)) return nullptr;
  shading->componentCount_ = decoding.componentCount;

  MeshBitReader reader(stream);
  const bool tensor = type == 7;
  std::int32_t records = 0;
  for (; MayReadRecord(reader, records); ++records) {
    std::uint32_t flag = 0;
    // The flag comes first; its value picks which layout follows.
    if (!reader.GetBits(decoding.flagBits, flag)) break;
    MeshPatch patch;
    bool complete = false;
    if (flag == 0) {
      complete =
          ReadPoints(reader, decoding, kFullBoundary, patch) &&
          (!tensor || ReadPoints(reader, decoding, kInner, patch)) &&
          ReadCorner(reader, decoding, patch, 0, 0) && ReadCorner(reader, decoding, patch, 0, 1) &&
          ReadCorner(reader, decoding, patch, 1, 1) && ReadCorner(reader, decoding, patch, 1, 0);
    } else {
      // A shared-edge record omits the four edge points and their two corner colours, which are
      // copied from the previous patch below.
      complete = ReadPoints(reader, decoding, kSharedBoundary, patch) &&
                 (!tensor || ReadPoints(reader, decoding, kInner, patch)) &&
                 ReadCorner(reader, decoding, patch, 1, 1) &&
                 ReadCorner(reader, decoding, patch, 1, 0);
    }
    // A record cut short is neither stored nor counted.
    if (!complete) break;
    reader.ClearBitBuffer();
    if (flag != 0) {
      // An edge shared with no previous patch, or a flag that names no
      // edge: the record is read and dropped.
      if (flag > 3 || shading->PatchCount() == 0) continue;
      // The last patch stored, not the last record read, since dropped records add nothing.
      const MeshPatch previous = shading->Patch(shading->PatchCount() - 1);
      // Example: flag 2 takes p[3][3], p[3][2], p[3][1], p[3][0] of the previous patch as the new
      // p[0][0..3], and its colours [1][1], [1][0] as the new [0][0], [0][1].
      const auto& edge = kSharedEdge[flag - 1];
      for (std::size_t j = 0; j < 4; ++j) {
        const auto from_i = static_cast<std::size_t>(edge[j].i);
        const auto from_j = static_cast<std::size_t>(edge[j].j);
        patch.x[0][j] = previous.x[from_i][from_j];
        patch.y[0][j] = previous.y[from_i][from_j];
      }
      for (std::size_t j = 0; j < 2; ++j) {
        const GridIndex from = kSharedColours[flag - 1][j];
        patch.colour[0][j] =
            previous.colour[static_cast<std::size_t>(from.i)][static_cast<std::size_t>(from.j)];
      }
    }
    // Inner points are derived only after the shared edge is copied, because the formulas use all
    // twelve boundary points.
    if (!tensor) {
      DeriveInnerPoints(patch.x);
      DeriveInnerPoints(patch.y);
    }
    shading->AddPatch(patch);
  }
  reader.Close();
  work += std::int64_t{records} * kMeshRecordWork;

  if (!shading->ReadCommonEntries(dict)) return nullptr;
  return shading;
}

std::unique_ptr<ShadingDef> PatchMeshShadingDef::Copy() const {
  return std::unique_ptr<ShadingDef>(new PatchMeshShadingDef(*this));
}

MeshPatch PatchMeshShadingDef::Patch(std::int32_t i) const {
  const auto at = static_cast<std::size_t>(i);
  MeshPatch patch;
  patch.x = points_[at].x;
  patch.y = points_[at].y;
  // Four corners per patch, so the values of patch i start at i * 4 * componentCount_.
  auto value = colours_.begin() + static_cast<std::ptrdiff_t>(at * 4 * componentCount_);
  for (auto& row : patch.colour) {
    for (ColourValue& corner : row) {
      std::copy(value, value + componentCount_, corner.begin());
      value += componentCount_;
    }
  }
  return patch;
}

MeshPatch PatchMeshShadingDef::GetPatch(std::int32_t i) const {
  MeshPatch patch = Patch(i);
  for (auto& row : patch.colour) {
    // The corners are mapped on the copy, leaving the stored values as read.
    for (ColourValue& corner : row) ColourForDrawing(functions, corner);
  }
  return patch;
}

}  // namespace tv
