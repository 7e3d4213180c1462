#pragma once
// Lexical path rules for slash-separated paths (the Windows build maps its
// separator before these are used).

#include <string>
#include <string_view>

namespace vesk {

// cleanPath gives the shortest equivalent path: repeated separators become
// one, "." parts go, ".." parts remove the part before them where there is
// one. An empty result is ".".
std::string cleanPath(std::string_view p);

// joinPath joins the non-empty parts with "/" and cleans the result, so an
// absolute second part is still taken below the first.
std::string joinPath(std::string_view a, std::string_view b);

// dirName gives everything but the last element, cleaned; "." when the path
// has no folder part.
std::string dirName(std::string_view p);

}  // namespace vesk
