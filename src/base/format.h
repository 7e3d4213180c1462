#pragma once
// Formatting helpers shared by every message of the tool: Go-style %q
// quoting and the shortest %g form of a double.

#include <string>
#include <string_view>

namespace vesk {

// quote writes s in double quotes with backslash escapes: \" and \\, the
// short escapes \a \b \f \n \r \t \v, \xNN for other control bytes and for
// bytes that are not valid UTF-8, \uNNNN or \UNNNNNNNN for other
// non-printable code points. Printable Unicode is kept as it is.
std::string quote(std::string_view s);

// formatG writes the shortest text that reads back as the same double, in
// plain notation for decimal exponents -4 to 5 and otherwise in exponent
// form with a sign and at least two digits (1e-05, 1.5e+06).
std::string formatG(double v);

}  // namespace vesk
