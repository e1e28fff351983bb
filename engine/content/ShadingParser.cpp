// The parser that picks a shading's type and builds it: above the mesh
// shadings, which derive from ShadingDef.
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/content/MeshShadings.h"
#include "engine/content/ObjectDict.h"
#include "engine/content/ShadingDef.h"
#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

std::unique_ptr<ShadingDef> ShadingDef::Parse(const PdfObject& object, std::int64_t* work) {
  // An object that is neither a dictionary nor a stream returns null without a report.
  const PdfDict* dict = DictionaryOf(object);
  if (dict == nullptr) return nullptr;
  const PdfObject shadingType = dict->Lookup("ShadingType");
  if (!shadingType.IsInt()) {
    ReportSyntaxError("Invalid ShadingType in shading dictionary");
    return nullptr;
  }
  // Work is collected here and added to *work even when the type parser returns null.
  std::int64_t parseWork = 0;
  std::unique_ptr<ShadingDef> shading;
  const std::int32_t type = shadingType.GetInt();
  switch (type) {
    case 1:
      shading = FunctionShadingDef::Parse(*dict, parseWork);
      break;
    case 2:
      shading = AxialShadingDef::Parse(*dict, parseWork);
      break;
    case 3:
      shading = RadialShadingDef::Parse(*dict, parseWork);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      // Mesh types read their vertex data from the stream, so a plain dictionary is rejected. type
      // - 4 maps types 4 to 7 onto messages 0 to 3.
      if (!object.IsStream()) {
        static constexpr std::string_view kNotStream[] = {
            "Invalid Type 4 shading object", "Invalid Type 5 shading object",
            "Invalid Type 6 shading object", "Invalid Type 7 shading object"};
        ReportSyntaxError(kNotStream[type - 4]);
      } else if (type <= 5) {
        shading = TriangleMeshShadingDef::Parse(type, *dict, *object.GetStream(), parseWork);
      } else {
        shading = PatchMeshShadingDef::Parse(type, *dict, *object.GetStream(), parseWork);
      }
      break;
    default:
      // Unknown types are reported, and null is returned.
      ReportSyntaxError("Unknown shading type {0:d}", type);
      break;
  }
  if (work != nullptr) *work += parseWork;
  return shading;
}

}  // namespace tv
