// A real number as the writer writes a value it serialises: fixed notation
// with twelve decimals at most and one at least, "0.0" for what PDF has no
// word for (an infinity, a NaN).
#pragma once

#include <string>

namespace tv {

// Appends the real's text (no blank after it).
void pdfw_append_real(std::string& text, double value);

}  // namespace tv
