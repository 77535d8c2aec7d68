#include "archive/zip/method_names.h"

namespace qv::archive::zip {

std::string MethodName(std::uint16_t method) {
  for (const MethodNaming& m : kMethodNamings)
    if (m.method == method && m.name) return m.name;
  return "method " + std::to_string(method);
}

std::string MethodWord(std::uint16_t method) {
  const char* word = MethodWordText(method);
  return word ? word : MethodName(method);
}

}  // namespace qv::archive::zip
