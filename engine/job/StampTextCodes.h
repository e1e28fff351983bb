// The codes of a text stamp, expanded anew for every page it is drawn on: a
// backslash and one letter stand for the time, the date, page numbers with
// arithmetic, the page count, document information and the file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/job/StampPageValues.h"

namespace tv {

// The expansion stops growing here: a document title from a file, repeated
// through its code, must not make one stamp text take unbounded memory.
inline constexpr std::size_t kMaxExpandedStampTextBytes = std::size_t{1} << 20;

// The text with every code replaced by its value for the page being stamped;
// cut at kMaxExpandedStampTextBytes.
std::string ExpandStampText(const StampPageValues& values, std::string_view source);

// The bracket field of \b and \B at source[index] (the backslash): for
// "\b[001]" appends base + 1 - 1 zero-padded to the field's three digits and
// moves index past the closing bracket. Without a closing bracket it appends
// nothing, leaves index alone and returns false.
bool FormatNumberField(std::string_view source, std::size_t& index, std::string& output,
                       std::int32_t base);

}  // namespace tv
