// Names of the reader's error categories, the two shapes a printed report
// would take, and the texts of a text-layout trace. The engine composes no
// report and has no text-layout stage: these are fixed texts nothing reads.
#pragma once

namespace tv {

inline constexpr int kErrorCategoryCount = 8;
inline constexpr int kTextLayoutTraceTextCount = 44;

// Entry n names category n (kErrSyntaxWarning .. kErrInternal).
extern const char* const ErrorCategoryNames[kErrorCategoryCount];

// Category name, position, message.
extern const char* const kReportShapeWithPosition;
// Category name, message: a report whose position is -1.
extern const char* const kReportShapeWithoutPosition;

extern const char* const TextLayoutTraceTexts[kTextLayoutTraceTextCount];

}  // namespace tv
