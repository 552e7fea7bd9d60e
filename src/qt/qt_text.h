// The forms layer's strings are UTF-8; Qt's are UTF-16.
#pragma once

#include <QString>
#include <string_view>

namespace blrqt {

inline QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace blrqt
