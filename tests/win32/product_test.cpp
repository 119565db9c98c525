// The program that ships, the i686 kivsfx.exe, read rather than run: its PE
// headers and imports (with the cross objdump), its manifest and version
// resource, and its size.  The runs under Wine are in wine_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "support/process.h"

namespace {

// The DLLs that objdump -p's report names as imported.
std::set<std::string> ImportsOf(const std::string& report) {
  std::set<std::string> imports;
  const std::string mark = "DLL Name: ";
  for (std::size_t at = 0; (at = report.find(mark, at)) != std::string::npos;) {
    at += mark.size();
    imports.insert(report.substr(at, report.find('\n', at) - at));
  }
  return imports;
}

// The PE flags of objdump -p's report; 0 when it has none.
unsigned long DllCharacteristics(const std::string& report) {
  const std::string mark = "DllCharacteristics";
  std::size_t at = report.find(mark);
  return at == std::string::npos ? 0 : std::stoul(report.substr(at + mark.size()), nullptr, 16);
}

// It travels alone: a 32-bit console program that needs no DLL but those of
// every Windows.
TEST(Win32Product, ConsoleProgramImportingOnlySystemLibraries) {
  KIV_NEEDS_TOOL(Exists(WIN32_MODULE_PATH) && Exists(WIN32_OBJDUMP), "needs the i686 MinGW-w64 cross compiler");
  ProgramResult r = RunProgram({WIN32_OBJDUMP, {"-p", WIN32_MODULE_PATH}, "", "", {}});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.output.find("file format pei-i386"), std::string::npos);
  EXPECT_NE(r.output.find("(Windows CUI)"), std::string::npos);
  EXPECT_EQ(ImportsOf(r.output), (std::set<std::string>{"KERNEL32.dll", "USER32.dll", "msvcrt.dll"}));
}

// The size the module had before it carried a manifest and a version: they
// are paid for elsewhere, since the module travels in front of every archive.
constexpr std::size_t Win32ModuleSizeBudget = 51214;

// A text as the version resource holds it: UTF-16LE, with its terminator.
std::string Utf16z(const std::string& ascii) {
  std::string wide;
  for (char c : ascii) wide += {c, '\0'};
  return wide + std::string(2, '\0');
}

// The version as text, each value after its key (and the padding to the
// next 4 bytes), and as the four numbers of the fixed part.
void ExpectVersion(const std::string& program) {
  std::size_t at;
  for (const char* key : {"FileVersion", "ProductVersion"}) {
    at = program.find(Utf16z(key));
    ASSERT_NE(at, std::string::npos) << key;
    at += Utf16z(key).size();
    if (program.compare(at, 2, std::string(2, '\0')) == 0) at += 2;
    EXPECT_EQ(program.compare(at, Utf16z(KIV_VERSION).size(), Utf16z(KIV_VERSION)), 0) << key;
  }
  std::uint32_t numbers[4] = {};
  std::size_t part = 0;
  for (char c : std::string(KIV_VERSION)) {
    if (c == '.')
      part++;
    else if (part < 4)
      numbers[part] = numbers[part] * 10 + (c - '0');
  }
  at = program.find("\xBD\x04\xEF\xFE", program.find(Utf16z("VS_VERSION_INFO")));
  ASSERT_NE(at, std::string::npos) << "no fixed version";
  const unsigned char* fixed = reinterpret_cast<const unsigned char*>(program.data()) + at;
  for (int offset : {8, 16}) {  // the file's version, the product's
    EXPECT_EQ(GetLe32(fixed + offset), numbers[0] << 16 | numbers[1]);
    EXPECT_EQ(GetLe32(fixed + offset + 4), numbers[2] << 16 | numbers[3]);
  }
}

// The manifest's text as the program carries it.
std::string ManifestOf(const std::string& program) {
  std::size_t begin = program.find("<assembly "), end = program.find("</assembly>");
  return begin < end && end != std::string::npos ? program.substr(begin, end - begin) : "";
}

// Run under any name, setup.exe included, it starts without asking for
// elevation, as the program Windows versions since Vista expect; it loads at
// any address, its data does not execute, and it is left out of the Terminal
// Services compatibility layer.  It says which version it is, within the
// size it always had.
TEST(Win32Product, RunsAsInvokerWithCurrentFlagsAndItsVersion) {
  KIV_NEEDS_TOOL(Exists(WIN32_MODULE_PATH) && Exists(WIN32_OBJDUMP), "needs the i686 MinGW-w64 cross compiler");
  ProgramResult r = RunProgram({WIN32_OBJDUMP, {"-p", WIN32_MODULE_PATH}, "", "", {}});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string& report = r.output;

  const unsigned long flags = DllCharacteristics(report);
  std::size_t at;
  for (auto [flag, name] :
       {std::pair{0x40ul, "DYNAMIC_BASE"}, {0x100ul, "NX_COMPAT"}, {0x8000ul, "TERMINAL_SERVICE_AWARE"}})
    EXPECT_TRUE(flags & flag) << name;
  // Data directory 5, its address then its size: the relocations that a
  // load at another address needs.
  at = report.find("Entry 5 ");
  ASSERT_NE(at, std::string::npos) << report;
  std::size_t address_end = 0;
  std::stoul(report.substr(at + 8), &address_end, 16);
  EXPECT_NE(std::stoul(report.substr(at + 8 + address_end), nullptr, 16), 0ul) << "no relocations";
  EXPECT_EQ(report.find("relocations stripped"), std::string::npos);
  // The resource tree: type 24 (manifest), whose first name is id 1, the
  // one Windows reads when it starts a program.
  at = report.find("Entry: ID: 0x000018,");
  ASSERT_NE(at, std::string::npos) << "no manifest\n" << report;
  EXPECT_EQ(report.compare(report.find("Entry: ID: ", at + 1), 20, "Entry: ID: 0x000001,"), 0) << report;

  std::string module = ReadFile(WIN32_MODULE_PATH);
  EXPECT_LE(module.size(), Win32ModuleSizeBudget);
  std::string manifest = ManifestOf(module);
  ASSERT_NE(manifest, "") << "no manifest text";
  for (const char* text : {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
                           "{e2011457-1546-43c5-a5fe-008deee3d3f0}",   // Vista
                           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",   // 7
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",   // 8
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",   // 8.1
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})  // 10 and 11
    EXPECT_NE(manifest.find(text), std::string::npos) << text << "\n" << manifest;

  ExpectVersion(module);
}

// Built again from the same sources, it is the same file, as a packager who
// checks a reproducible build expects: its header holds no time of the build
// (the linker's stamp, and with it the checksum, would change every build).
TEST(Win32Product, CarriesNoTimeOfItsBuild) {
  KIV_NEEDS_TOOL(Exists(WIN32_MODULE_PATH), "needs the i686 MinGW-w64 cross compiler");
  std::string module = ReadFile(WIN32_MODULE_PATH);
  ASSERT_GE(module.size(), 64u);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(module.data());
  std::uint32_t pe = GetLe32(bytes + 60);
  ASSERT_LE(std::uint64_t{pe} + 12, module.size());
  ASSERT_EQ(module.compare(pe, 4, std::string("PE\0\0", 4)), 0);
  EXPECT_EQ(GetLe32(bytes + pe + 8), 0u) << "the file header's TimeDateStamp";
}

// kivpack.exe: a 64-bit console program that needs no DLL but those of every
// Windows (its C++ runtime and threads are linked in), that runs as invoker,
// loads anywhere in the address space, says its version, takes long paths
// where Windows allows them, and carries no time of its build.
TEST(Win64Packer, ConsoleProgramRunAsInvokerWithItsVersion) {
  KIV_NEEDS_TOOL(Exists(WIN64_PACKER_PATH) && Exists(WIN64_OBJDUMP), "needs the x86_64 MinGW-w64 cross compiler");
  ProgramResult r = RunProgram({WIN64_OBJDUMP, {"-p", WIN64_PACKER_PATH}, "", "", {}});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.output.find("file format pei-x86-64"), std::string::npos);
  EXPECT_NE(r.output.find("(Windows CUI)"), std::string::npos);
  EXPECT_NE(r.output.find("Time/Date\t\tThu Jan  1 00:00:00 1970"), std::string::npos) << "a time in the header";
  EXPECT_EQ(ImportsOf(r.output), (std::set<std::string>{"KERNEL32.dll", "SHELL32.dll", "USER32.dll", "msvcrt.dll"}));
  const unsigned long flags = DllCharacteristics(r.output);
  for (auto [flag, name] : {std::pair{0x20ul, "HIGH_ENTROPY_VA"}, {0x40ul, "DYNAMIC_BASE"}, {0x100ul, "NX_COMPAT"}})
    EXPECT_TRUE(flags & flag) << name;

  std::string packer = ReadFile(WIN64_PACKER_PATH);
  std::string manifest = ManifestOf(packer);
  for (const char* text : {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
                           ">true</longPathAware>"})
    EXPECT_NE(manifest.find(text), std::string::npos) << text << "\n" << manifest;
  ExpectVersion(packer);
}

}  // namespace
