// The names Windows will not take as they are given (platform/windows_names.h)
// against a reading of the rule written apart from it, in the plainest way:
// a list of the refused characters, the device names spelt out, the base
// name cut at the first dot.  kivpack's whole-name functions
// (write/names_for_windows.h) must agree with the rule applied component by
// component.
//
//   the input     a stored name, components between '/'; every byte counts,
//                 a zero byte and a '\' among them
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "platform/windows_names.h"
#include "write/names_for_windows.h"

namespace {

std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '/') parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

bool IsDotOrBlank(char c) { return c == '.' || c == ' '; }

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool IsDeviceName(const std::string& base) {
  const std::string upper = Upper(base);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (upper == device) return true;
  for (const char* family : {"COM", "LPT"})
    for (char digit = '1'; digit <= '9'; digit++)
      if (upper == std::string(family) + digit) return true;
  return false;
}

bool OracleRefuses(const std::string& component) {
  for (char c : component) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
    if (std::string(":<>\"|?*").find(c) != std::string::npos) return true;
  }
  bool dots_and_blanks_only = true;
  for (char c : component)
    if (!IsDotOrBlank(c)) dots_and_blanks_only = false;
  if (dots_and_blanks_only) return !component.empty();
  // The name before the first dot, without the blanks before that dot.
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  return IsDeviceName(base);
}

std::string OracleTrimmed(std::string component) {
  while (!component.empty() && IsDotOrBlank(component.back())) component.pop_back();
  return component;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kivfuzz::Require;
  const std::string name(reinterpret_cast<const char*>(data), size);
  bool any_refused = false;
  std::string made;  // each component trimmed, followed by '/'
  for (const std::string& part : Components(name)) {
    // A copy of exactly its bytes, so that a read past them is caught.
    const std::vector<char> bytes(part.begin(), part.end());
    const int length = static_cast<int>(bytes.size());
    const bool refused = WindowsRefusesComponent(bytes.data(), length);
    Require(refused == OracleRefuses(part), "WindowsRefusesComponent agrees with the plain reading");
    any_refused = any_refused || refused;
    Require(WindowsTrimsComponent(bytes.data(), length) == (OracleTrimmed(part) != part),
            "WindowsTrimsComponent agrees with the plain reading");
    made += OracleTrimmed(part);
    made += '/';
  }
  made.pop_back();
  Require(WindowsRefusesName(name) == any_refused, "WindowsRefusesName is the rule of each component");
  Require(NameAsWindowsMakesIt(name) == made, "NameAsWindowsMakesIt trims each component as Windows does");
  return 0;
}
