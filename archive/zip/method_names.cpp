#include "archive/zip/method_names.h"

namespace qv::archive::zip {

std::optional<std::string> KnownMethodName(std::uint16_t method) {
  for (const MethodNaming& m : kMethodNamings)
    if (m.method == method && m.name) return m.name;
  return std::nullopt;
}

std::string MethodName(std::uint16_t method) {
  return KnownMethodName(method).value_or("method " + std::to_string(method));
}

std::string MethodWord(std::uint16_t method) {
  const char* word = MethodWordText(method);
  return word ? word : MethodName(method);
}

}  // namespace qv::archive::zip
