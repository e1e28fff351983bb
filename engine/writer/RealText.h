// A real number as the writer writes a value it serialises: fixed notation
// with twelve decimals at most and one at least, "0.0" for what PDF has no
// word for (an infinity, a NaN).
#pragma once

#include <string>

namespace tv {

class PdfObject;

// Appends the real's text (no blank after it).
void pdfw_append_real(std::string& text, double value);

// Appends a number value as the writer writes it: an integer whole, a real
// as above (no blank after it).
void pdfw_append_number(std::string& text, const PdfObject& number);

}  // namespace tv
