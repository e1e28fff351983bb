#include "engine/content/SampledFn.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/content/ColourValue.h"
#include "engine/content/FunctionParseContext.h"
#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

namespace {

constexpr bool IsSupportedSampleWidth(std::int32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 12 || bits == 16 ||
         bits == 24 || bits == 32;
}

// count pairs from an array of exactly 2 count numbers; false at an element
// that is not a number.
template <std::size_t N>
bool ReadPairs(const PdfArray& array, std::int32_t count,
               std::array<PdfFunction::Interval, N>& pairs) {
  for (std::int32_t i = 0; i < 2 * count; ++i) {
    const PdfObject element = array.Get(i);
    if (!element.IsNum()) return false;
    pairs[static_cast<std::size_t>(i / 2)][static_cast<std::size_t>(i % 2)] = element.GetNum();
  }
  return true;
}

}  // namespace

SampledFn::SampledFn(const PdfObject& obj, const PdfDict& dict, FunctionParseContext& context) {
  if (!ReadDomainAndRange(dict)) return;
  if (!hasRange) {
    ReportSyntaxError("Type 0 function is missing range");
    return;
  }
  if (inputCount > kMaxSampledInputs) {
    ReportSyntaxError("Sampled functions with more than {0:d} inputs are unsupported",
                      kMaxSampledInputs);
    return;
  }
  if (inputCount == 0) {
    ReportSyntaxError("Type 0 function has no inputs");
    return;
  }
  if (!obj.IsStream()) {
    ReportSyntaxError("Type 0 function isn't a stream");
    return;
  }
  const auto m = static_cast<std::size_t>(inputCount);
  const auto n = static_cast<std::size_t>(outputCount);

  const PdfObject sizeArray = dict.Lookup("Size");
  if (!sizeArray.IsArray() || sizeArray.GetArray()->Count() != inputCount) {
    ReportSyntaxError("Function has missing or invalid size array");
    return;
  }
  for (std::size_t i = 0; i < m; ++i) {
    const PdfObject size = sizeArray.GetArray()->Get(static_cast<std::int32_t>(i));
    if (!size.IsInt()) {
      ReportSyntaxError("Illegal value in function size array");
      return;
    }
    if (size.GetInt() <= 0) {
      ReportSyntaxError("Illegal non-positive value in function size array");
      return;
    }
    sizes[i] = size.GetInt();
  }

  const PdfObject bitsObject = dict.Lookup("BitsPerSample");
  if (!bitsObject.IsInt() || !IsSupportedSampleWidth(bitsObject.GetInt())) {
    ReportSyntaxError("Function has missing or invalid BitsPerSample");
    return;
  }

  const PdfObject encodeArray = dict.Lookup("Encode");
  if (encodeArray.IsArray() && encodeArray.GetArray()->Count() == 2 * inputCount) {
    if (!ReadPairs(*encodeArray.GetArray(), inputCount, encode)) {
      ReportSyntaxError("Illegal value in function encode array");
      return;
    }
  } else {
    for (std::size_t i = 0; i < m; ++i) encode[i] = {0.0, sizes[i] - 1.0};
  }
  for (std::size_t i = 0; i < m; ++i) {
    const double width = domain[i][1] - domain[i][0];
    // A domain of zero width maps every input to the encode start.
    inputScale[i] = width == 0 ? 0.0 : (encode[i][1] - encode[i][0]) / width;
  }

  const PdfObject decodeArray = dict.Lookup("Decode");
  if (decodeArray.IsArray() && decodeArray.GetArray()->Count() == 2 * outputCount) {
    if (!ReadPairs(*decodeArray.GetArray(), outputCount, decode)) {
      ReportSyntaxError("Illegal value in function decode array");
      return;
    }
  } else {
    for (std::size_t o = 0; o < n; ++o) decode[o] = range[o];
  }

  // Every product stays below 2^23 * 2^31, so none can overflow.
  std::int64_t gridPoints = 1;
  for (std::size_t i = 0; i < m && gridPoints <= kMaxSampleCount; ++i) {
    steps[i] = gridPoints * static_cast<std::int64_t>(n);
    gridPoints *= sizes[i];
  }
  sampleTotal = gridPoints * static_cast<std::int64_t>(n);
  if (gridPoints > kMaxSampleCount || sampleTotal > kMaxSampleCount ||
      context.samples + sampleTotal > kMaxSampleCount) {
    ReportSyntaxError("Sampled function with too many samples");
    return;
  }
  context.samples += sampleTotal;

  auto values = std::make_shared<std::vector<double>>(static_cast<std::size_t>(sampleTotal));
  ReadSamples(*obj.GetStream(), bitsObject.GetInt(), *values);
  sampleValues = std::move(values);

  // Fill the cache with the outputs at the domain minimum.
  FunctionValues start{};
  FunctionValues unused{};
  for (std::size_t i = 0; i < m; ++i) start[i] = domain[i][0];
  Evaluate(start, unused);
  valid = true;
}

std::unique_ptr<PdfFunction> SampledFn::Copy() const {
  return std::unique_ptr<PdfFunction>(new SampledFn(*this));
}

// Samples follow one another without gaps, most significant bit first. Data
// that ends early leaves the remaining samples 0.
void SampledFn::ReadSamples(DataStream& data, int bitsPerSample,
                            std::vector<double>& values) const {
  const double scale = 1.0 / (std::ldexp(1.0, bitsPerSample) - 1.0);
  const std::uint64_t mask = (std::uint64_t{1} << bitsPerSample) - 1;
  std::uint64_t buffer = 0;
  int buffered = 0;
  data.Reset();
  for (double& value : values) {
    while (buffered < bitsPerSample) {
      const int byte = data.GetChar();
      if (byte < 0) {
        data.Close();
        return;
      }
      buffer = (buffer << 8) | static_cast<std::uint64_t>(byte);
      buffered += 8;
    }
    buffered -= bitsPerSample;
    value = static_cast<double>((buffer >> buffered) & mask) * scale;
  }
  data.Close();
}

void SampledFn::Evaluate(const FunctionValues& in, FunctionValues& out) const {
  const auto m = static_cast<std::size_t>(inputCount);
  const auto n = static_cast<std::size_t>(outputCount);
  if (cached && std::equal(in.begin(), in.begin() + m, lastInput.begin())) {
    std::copy_n(lastOutput.begin(), n, out.begin());
    return;
  }
  Interpolate(in, out);
  std::copy_n(in.begin(), m, lastInput.begin());
  std::copy_n(out.begin(), n, lastOutput.begin());
  cached = true;
}

void SampledFn::Interpolate(const FunctionValues& in, FunctionValues& out) const {
  // The cell around the point: its first corner, and the weight of the
  // upper corner along each input. Inputs whose upper weight is 0 sit on a
  // grid line; the interpolation along them would give the lower corner's
  // value exactly, so only the others are interpolated.
  std::int64_t base = 0;
  std::array<double, kMaxSampledInputs> upperWeight{};
  std::array<std::size_t, kMaxSampledInputs> active{};
  std::size_t activeCount = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(inputCount); ++i) {
    double v = in[i];
    if (v != v) v = domain[i][0];
    v = ClipToInterval(v, domain[i]);
    double x = (v - domain[i][0]) * inputScale[i] + encode[i][0];
    const double top = sizes[i] - 1.0;
    if (!(x > 0)) {
      x = 0;
    } else if (x > top) {
      x = top;
    }
    std::int32_t cell = TruncateToInt32(x);
    // The top grid point is the upper corner of the last cell.
    if (cell == sizes[i] - 1 && sizes[i] > 1) cell = sizes[i] - 2;
    base += cell * steps[i];
    upperWeight[i] = x - cell;
    if (upperWeight[i] != 0) active[activeCount++] = i;
  }

  // Corner c steps along the active inputs whose bits are set in c; its
  // index is that of c without its lowest bit, one step further.
  const std::size_t corners = std::size_t{1} << activeCount;
  std::vector<std::int64_t>& indexes = cornerBuffer.indexes;
  std::vector<double>& buffer = cornerBuffer.values;
  if (buffer.size() < corners) {
    indexes.resize(corners);
    buffer.resize(corners);
  }
  indexes[0] = base;
  for (std::size_t corner = 1; corner < corners; ++corner) {
    indexes[corner] = indexes[corner & (corner - 1)] + steps[active[std::countr_zero(corner)]];
  }
  const std::vector<double>& samples = *sampleValues;
  for (std::size_t o = 0; o < static_cast<std::size_t>(outputCount); ++o) {
    for (std::size_t corner = 0; corner < corners; ++corner) {
      buffer[corner] = samples[static_cast<std::size_t>(indexes[corner]) + o];
    }
    // Collapse one input at a time, the first one first.
    for (std::size_t j = 0; j < activeCount; ++j) {
      const double w1 = upperWeight[active[j]];
      const double w0 = 1.0 - w1;
      const std::size_t left = corners >> j;
      for (std::size_t k = 0; k < left; k += 2) buffer[k / 2] = buffer[k + 1] * w1 + buffer[k] * w0;
    }
    const double sample = buffer[0];
    out[o] = ClipToInterval(sample * (decode[o][1] - decode[o][0]) + decode[o][0], range[o]);
  }
}

}  // namespace tv
