#pragma once
// The most text the programs hand to the page in one answer, or keep of one
// output stream of a child. The web engine ends the whole program on a string
// of 2 GiB, and the way to the page may widen a text several times over.
#include <cstddef>
#include <cstdio>
#include <string>

namespace tavro {

inline constexpr std::size_t kTextLimit = std::size_t{256} << 20;

// A size for messages: "312 bytes", "4.5 KiB", "300.5 MiB", "2.0 GiB".
inline std::string size_text(std::size_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double v = static_cast<double>(bytes) / 1024;
  int u = 0;
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

}  // namespace tavro
