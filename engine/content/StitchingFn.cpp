/*
 * Builds and evaluates a stitching function. The constructor reads Domain, requires one input, and
 * parses each Functions element as a part one level deeper. It then reads Bounds and Encode and
 * precomputes a scale for each piece. Any failure reports and returns early, leaving valid false;
 * only a full pass sets it. Parts named by an indirect reference are cached in the parse context,
 * so repeated references share one parsed part. Evaluate clips the input to the domain, picks the
 * piece and maps the input onto that part's encode interval.
 */
#include "engine/content/StitchingFn.h"

#include "engine/content/FunctionParseContext.h"
#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"

namespace tv {

namespace {

// Element i of the Functions array as a part. A part given by reference is
// built once per depth and shared by every element naming it.
std::shared_ptr<const PdfFunction> ParsePart(const PdfArray& functions, std::int32_t i, int depth,
                                             FunctionParseContext& context) {
  const PdfObject raw = functions.GetRaw(i);
  if (!raw.IsRef()) return ParseFunction(functions.Get(i), depth, context);
  // The key includes depth, so the same object reached at another depth is parsed again. A failed
  // parse is not cached.
  const auto key = std::make_tuple(raw.GetRefNum(), raw.GetRefGen(), depth);
  if (const auto found = context.sharedParts.find(key); found != context.sharedParts.end()) {
    return found->second;
  }
  std::shared_ptr<const PdfFunction> part = ParseFunction(functions.Get(i), depth, context);
  if (part != nullptr) context.sharedParts.emplace(key, part);
  return part;
}

}  // namespace

StitchingFn::StitchingFn(const PdfObject& /*obj*/, const PdfDict& dict, int depth,
                         FunctionParseContext& context) {
  if (!ReadDomainAndRange(dict)) return;
  if (inputCount != 1) {
    ReportSyntaxError("Stitching function with more than one input");
    return;
  }
  const PdfObject functions = dict.Lookup("Functions");
  if (!functions.IsArray()) {
    ReportSyntaxError("Missing 'Functions' entry in stitching function");
    return;
  }
  // With k = 0 there are no parts, and Bounds can never have k - 1 = -1 entries, so such a
  // function is reported below.
  const std::int32_t k = functions.GetArray()->Count();
  for (std::int32_t i = 0; i < k; ++i) {
    std::shared_ptr<const PdfFunction> part =
        ParsePart(*functions.GetArray(), i, depth + 1, context);
    if (part == nullptr) return;
    // Every part takes one input and matches the first part's output count.
    if (part->inputCount != 1 ||
        (i > 0 && part->outputCount != subFunctions.front()->outputCount)) {
      ReportSyntaxError("Incompatible subfunctions in stitching function");
      return;
    }
    subFunctions.push_back(std::move(part));
  }

  const PdfObject boundsArray = dict.Lookup("Bounds");
  if (!boundsArray.IsArray() || boundsArray.GetArray()->Count() != k - 1) {
    ReportSyntaxError("Missing or invalid 'Bounds' entry in stitching function");
    return;
  }
  // bounds ends up with k + 1 entries. For example, Domain [0 1] with Bounds [0.5] gives {0, 0.5,
  // 1}.
  bounds.push_back(domain[0][0]);
  for (std::int32_t i = 0; i < k - 1; ++i) {
    const PdfObject bound = boundsArray.GetArray()->Get(i);
    if (!bound.IsNum()) {
      ReportSyntaxError("Invalid type in 'Bounds' array in stitching function");
      return;
    }
    bounds.push_back(bound.GetNum());
  }
  bounds.push_back(domain[0][1]);

  const PdfObject encodeArray = dict.Lookup("Encode");
  if (!encodeArray.IsArray() || encodeArray.GetArray()->Count() != 2 * k) {
    ReportSyntaxError("Missing or invalid 'Encode' entry in stitching function");
    return;
  }
  for (std::int32_t i = 0; i < k; ++i) {
    const PdfObject start = encodeArray.GetArray()->Get(2 * i);
    const PdfObject end = encodeArray.GetArray()->Get(2 * i + 1);
    if (!start.IsNum() || !end.IsNum()) {
      ReportSyntaxError("Invalid type in 'Encode' array in stitching function");
      return;
    }
    encode.push_back({start.GetNum(), end.GetNum()});
  }

  for (std::size_t i = 0; i < static_cast<std::size_t>(k); ++i) {
    const double width = bounds[i + 1] - bounds[i];
    // For example, Encode [0 1 1 0] with the bounds above gives scale 1 / 0.5 = 2 for piece 0 and
    // -1 / 0.5 = -2 for piece 1. An empty piece gets 0 instead of dividing by zero, so it maps
    // every input to its encode start.
    scale.push_back(bounds[i] == bounds[i + 1] ? 0.0 : (encode[i][1] - encode[i][0]) / width);
  }
  valid = true;
}

std::unique_ptr<PdfFunction> StitchingFn::Copy() const {
  return std::unique_ptr<PdfFunction>(new StitchingFn(*this));
}

void StitchingFn::Evaluate(const FunctionValues& in, FunctionValues& out) const {
  const double x = ClipToInterval(in[0], domain[0]);
  // A value on an inner bound goes to the part above it.
  std::size_t i = 0;
  while (i + 1 < subFunctions.size() && !(x < bounds[i + 1])) ++i;
  FunctionValues partInput{};
  partInput[0] = (x - bounds[i]) * scale[i] + encode[i][0];
  subFunctions[i]->Evaluate(partInput, out);
}

}  // namespace tv
