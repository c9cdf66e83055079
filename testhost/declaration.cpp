// Reading a method declaration as the host language writes it.
#include <ctype.h>

#include <utility>

#include "testhost/testhost.h"

namespace testhost {

namespace {

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

// The type after the last " as " of the text, lower-case; false when there is no " as " or no
// type after it.
bool TypeAfterAs(const std::string& text, std::string* type) {
  size_t as = text.rfind(" as ");
  if (as == std::string::npos) return false;
  *type = Trim(text.substr(as + 4));
  for (char& c : *type) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return !type->empty();
}

bool Read(const std::string& d, Declaration* declaration) {
  declaration->name = d.substr(0, d.find_first_of("( "));
  std::string tail = d;
  size_t open = d.find('(');
  if (open != std::string::npos) {
    size_t close = d.find(')', open);
    if (close == std::string::npos) return false;
    const std::string list = d.substr(open + 1, close - open - 1);
    if (!Trim(list).empty()) {
      for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        const size_t end = comma == std::string::npos ? list.size() : comma;
        std::string type;
        // A space in front, so that a parameter written as "as type" alone is read as well.
        const std::string parameter = " " + list.substr(start, end - start);
        if (!TypeAfterAs(parameter, &type)) return false;
        declaration->parameters.push_back(type);
        declaration->parameterNames.push_back(Trim(parameter.substr(0, parameter.rfind(" as "))));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    tail = d.substr(close + 1);
  }
  if (tail.find(" as ") != std::string::npos && !TypeAfterAs(tail, &declaration->result)) return false;
  return true;
}

}  // namespace

bool ParseDeclaration(const char* text, Declaration* declaration) {
  Declaration read;
  const bool readable = text != nullptr && Read(text, &read);
  if (!readable) read = Declaration{read.name, {}, {}, {}};
  *declaration = std::move(read);
  return readable;
}

}  // namespace testhost
