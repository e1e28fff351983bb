// Mesh shadings, whose geometry and colours are read from the shading
// stream: free-form (type 4) and lattice-form (type 5) triangle meshes,
// Coons (type 6) and tensor-product (type 7) patch meshes. The whole mesh
// is decoded when the shading is parsed; data that ends inside a record
// drops that record and keeps the earlier ones.
//
// Vertices and patches keep only the colour values the Decode array gives
// (one per component pair), not 32 each: a large mesh would otherwise hold
// mostly zeros.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/Matrix.h"
#include "engine/content/ShadingDef.h"

namespace tv {

class DataStream;

// Records (vertices or patches, kept or skipped) one mesh reads; reading
// stops there with a report, keeping what was read.
inline constexpr std::int32_t kMaxMeshRecords = std::int32_t{1} << 20;
// Work of reading one record (its fields unpacked, mapped and stored): about
// what eight content operators cost. A content stream that names a large
// mesh again and again ends on the run's work limit.
inline constexpr std::int64_t kMeshRecordWork = 8;

inline constexpr int kMaxMeshCoordinateBits = 32;
inline constexpr int kMaxMeshComponentBits = 16;
inline constexpr int kMaxMeshFlagBits = 8;

// Reads values of up to 32 bits from a stream, most significant bit first.
class MeshBitReader {
 public:
  // Resets the stream.
  explicit MeshBitReader(DataStream& stream);
  MeshBitReader(const MeshBitReader&) = delete;
  MeshBitReader& operator=(const MeshBitReader&) = delete;

  // The next n bits (1 to 32); false at the end of the data.
  bool GetBits(int n, std::uint32_t& value);
  // Drops the unread bits of the current byte: the next read starts on a
  // byte boundary.
  void ClearBitBuffer() {
    bitBuffer_ = 0;
    bitCount_ = 0;
  }
  // True when no byte is left (at a byte boundary).
  bool AtEnd();
  void Close();

 private:
  DataStream& stream_;
  std::uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
};

struct MeshVertex {
  double x = 0;
  double y = 0;
  ColourValue colour{};
};

struct MeshTriangle {
  std::array<std::int32_t, 3> vertices{};
};

// Control points p[i][j] (x[i][j], y[i][j]) and the colours at the four
// corners: colour[0][0] at p[0][0], [0][1] at p[0][3], [1][0] at p[3][0],
// [1][1] at p[3][3].
struct MeshPatch {
  std::array<std::array<double, 4>, 4> x{};
  std::array<std::array<double, 4>, 4> y{};
  std::array<std::array<ColourValue, 2>, 2> colour{};
};

// The Decode mapping and the bit widths shared by both mesh kinds.
struct MeshDecoding {
  int coordinateBits = 0;
  int componentBits = 0;
  int flagBits = 0;
  double xMin = 0;
  double xScale = 0;
  double yMin = 0;
  double yScale = 0;
  // Colour values per vertex or corner: the component pairs of Decode.
  int componentCount = 0;
  std::array<double, kMaxColourComponents> cMin{};
  std::array<double, kMaxColourComponents> cScale{};
};

// ShadingType 4 and 5.
class TriangleMeshShadingDef final : public ShadingDef {
 public:
  explicit TriangleMeshShadingDef(std::int32_t shadingType) : ShadingDef(shadingType) {}
  // Null (reported) on a missing or invalid entry. The records read are
  // added to work.
  static std::unique_ptr<ShadingDef> Parse(std::int32_t type, const PdfDict& dict,
                                           DataStream& stream, std::int64_t& work);
  std::unique_ptr<ShadingDef> Copy() const override;

  std::int32_t VertexCount() const { return static_cast<std::int32_t>(points_.size()); }
  std::int32_t TriangleCount() const { return static_cast<std::int32_t>(triangles_.size()); }
  // A vertex as read: its colour values in 16.16, the rest 0.
  MeshVertex Vertex(std::int32_t i) const;
  const MeshTriangle& Triangle(std::int32_t i) const {
    return triangles_[static_cast<std::size_t>(i)];
  }
  // The three vertices of triangle i in the order of its indices, with
  // colours ready for drawing: through the functions when there are any
  // (the first value is their input).
  void GetTriangle(std::int32_t i, std::array<MeshVertex, 3>& vertices) const;

  ShadingFunctions functions;

 private:
  TriangleMeshShadingDef(const TriangleMeshShadingDef&) = default;
  void AddVertex(const Point2& point, const ColourValue& colour);

  std::int32_t componentCount_ = 0;
  std::vector<Point2> points_;
  // componentCount_ values per vertex.
  std::vector<std::int32_t> colours_;
  std::vector<MeshTriangle> triangles_;
};

// ShadingType 6 and 7.
class PatchMeshShadingDef final : public ShadingDef {
 public:
  explicit PatchMeshShadingDef(std::int32_t shadingType) : ShadingDef(shadingType) {}
  static std::unique_ptr<ShadingDef> Parse(std::int32_t type, const PdfDict& dict,
                                           DataStream& stream, std::int64_t& work);
  std::unique_ptr<ShadingDef> Copy() const override;

  std::int32_t PatchCount() const { return static_cast<std::int32_t>(points_.size()); }
  // A patch as read: its corner values in 16.16, the rest 0.
  MeshPatch Patch(std::int32_t i) const;
  // The patch with corner colours ready for drawing: through the functions
  // when there are any, as for triangles.
  MeshPatch GetPatch(std::int32_t i) const;

  ShadingFunctions functions;

 private:
  struct PatchPoints {
    std::array<std::array<double, 4>, 4> x;
    std::array<std::array<double, 4>, 4> y;
  };

  PatchMeshShadingDef(const PatchMeshShadingDef&) = default;
  void AddPatch(const MeshPatch& patch);

  std::int32_t componentCount_ = 0;
  std::vector<PatchPoints> points_;
  // componentCount_ values per corner, corners [0][0], [0][1], [1][0],
  // [1][1].
  std::vector<std::int32_t> colours_;
};

}  // namespace tv
