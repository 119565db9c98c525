// The host: the formatter of console text, the POSIX backend's own
// arithmetic, held to the C library's, and where a signed program's
// certificate table begins.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <clocale>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/console_io.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/pe_image.h"
#include "platform/posix/host.h"
#include "support/locales.h"

namespace {

std::string Format(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  FormatTextV(buffer, format, args);
  va_end(args);
  return buffer;
}

TEST(Format, Conversions) {
  EXPECT_EQ(Format("%-8s|", "ab"), "ab      |");
  EXPECT_EQ(Format("%8s|", "ab"), "      ab|");
  EXPECT_EQ(Format("%2.2s-%2.2s", "1502", "02"), "15-02");
  EXPECT_EQ(Format("%c:\\", 'C'), "C:\\");
  EXPECT_EQ(Format("%ld %d %5ld", 3, -42, 7), "3 -42     7");
  EXPECT_EQ(Format("%16ld|%3d%%", 2147483647, 100), "      2147483647|100%");
  EXPECT_EQ(Format("%8.8lX", 0xAB12u), "0000AB12");
  EXPECT_EQ(Format("%02d%02d", 5, 12), "0512");
  EXPECT_EQ(Format("%d", static_cast<int>(0x80000000u)), "-2147483648");
}

TEST(Format, ResultIsCutAtTheFormatterLimit) {
  std::string big(3000, 'x');
  EXPECT_EQ(Format("%s", big.c_str()).size(), 1023u);
}

time_t ByMktime(std::uint32_t dos_time) {
  DosTime d = UnpackDosTime(dos_time);
  struct tm t = {};
  t.tm_sec = d.second;
  t.tm_min = d.minute;
  t.tm_hour = d.hour;
  t.tm_mday = d.day;
  t.tm_mon = d.month - 1;
  t.tm_year = d.year - 1900;
  t.tm_isdst = -1;
  return mktime(&t);
}

// File times are local times: the same instant as mktime gives, in zones with
// and without summer time, for ordinary dates and for the out-of-range fields
// of damaged headers (month 0 and 13-15, day 0, hour 24-31, minute 60-63).
// The hours that a change of offset skips or repeats have no single answer
// and are left out.
TEST(Platform, DosTimesAreTheLocalTimesMktimeGives) {
  const std::uint32_t times[] = {
      PackDosTime({1980, 1, 1, 0, 0, 0}), PackDosTime({2000, 2, 29, 12, 30, 58}), PackDosTime({2024, 7, 14, 23, 59, 58}),
      PackDosTime({2024, 3, 31, 1, 59, 58}), PackDosTime({2024, 3, 31, 3, 0, 0}), PackDosTime({2024, 10, 27, 1, 0, 0}),
      PackDosTime({2024, 10, 27, 4, 0, 0}), PackDosTime({2024, 12, 31, 23, 59, 58}), PackDosTime({2037, 6, 1, 8, 0, 0}),
      PackDosTime({2001, 0, 15, 10, 0, 0}), PackDosTime({2001, 13, 15, 10, 0, 0}), PackDosTime({2001, 15, 0, 10, 0, 0}),
      PackDosTime({2003, 6, 0, 31, 63, 62}), PackDosTime({2100, 2, 29, 0, 0, 0}), PackDosTime({2107, 12, 31, 23, 59, 58}),
  };

  const char* saved_zone = std::getenv("TZ");
  std::string saved = saved_zone != nullptr ? saved_zone : "";
  std::string path = ::testing::TempDir() + "kiv_dos_time";
  for (const char* zone : {"UTC", "Europe/Paris", "America/New_York", "Australia/Lord_Howe"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (std::uint32_t dos_time : times) {
      time_t expected = ByMktime(dos_time);
      if (expected == static_cast<time_t>(-1)) continue;  // beyond this host's time_t
      FileHandle file = OpenFile(path.c_str(), "wb");
      ASSERT_NE(file, 0);
      SetFileDosTime(file, dos_time);
      ASSERT_EQ(CloseFile(file), 0);
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mtime, expected) << zone << " " << std::hex << dos_time;
    }
  }
  if (saved_zone != nullptr) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  unlink(path.c_str());
}

// Reads, seeks and tells on the archive's descriptor, which small reads serve
// from bytes read ahead, against the file's own bytes: random walks of seeks
// from the start and from where the reader stands (into the bytes read ahead,
// behind them, beyond them), reads of every size up to twice the read ahead,
// and reads over the end of the file.
TEST(Platform, ReadsAndSeeksAgreeWithTheFile) {
  std::string data(20000, '\0');
  for (std::size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 7 + i / 251);
  std::string path = ::testing::TempDir() + "kiv_read_ahead";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);

  // Every other walk, the file ends early for its reader, as a signed
  // program's archive ends before the certificate table.
  std::mt19937 rng(7);
  for (int walk = 0; walk < 20; walk++) {
    FileHandle file = OpenFile(path.c_str(), "rb");
    ASSERT_NE(file, 0);
    const std::int64_t end = walk % 2 ? static_cast<std::int64_t>(rng() % data.size()) : data.size();
    if (walk % 2) EndFileAt(file, static_cast<std::uint32_t>(end));
    std::int64_t at = 0;
    for (int step = 0; step < 200; step++) {
      switch (rng() % 5) {
        case 0: {
          at = static_cast<std::int64_t>(rng() % (data.size() + 10));
          ASSERT_EQ(FileSeek(file, static_cast<std::int32_t>(at), SeekBegin), 0);
          break;
        }
        case 1: {
          std::int64_t by = static_cast<std::int64_t>(rng() % 9000) - 4500;
          if (at + by < 0) by = -at;
          ASSERT_EQ(FileSeek(file, static_cast<std::int32_t>(by), SeekCurrent), 0);
          at += by;
          break;
        }
        case 2:
          ASSERT_EQ(FileTell(file), static_cast<std::uint32_t>(at));
          break;
        case 3: {
          std::int64_t back = static_cast<std::int64_t>(rng() % 300);
          if (back > end) back = end;
          ASSERT_EQ(FileSeek(file, static_cast<std::int32_t>(-back), SeekEnd), 0);
          at = end - back;
          break;
        }
        default: {
          unsigned count = rng() % 3 == 0 ? static_cast<unsigned>(rng() % 9000) : static_cast<unsigned>(rng() % 300);
          std::vector<char> got(count + 1);
          int n = FileRead(got.data(), 1, count, file);
          std::int64_t left = end - at;
          std::int64_t expected = left <= 0 ? 0 : left < count ? left : count;
          ASSERT_EQ(n, expected) << "walk " << walk << " step " << step;
          ASSERT_EQ(std::string(got.data(), static_cast<std::size_t>(n)),
                    data.substr(static_cast<std::size_t>(at < static_cast<std::int64_t>(data.size()) ? at : 0),
                                static_cast<std::size_t>(n)))
              << "walk " << walk << " step " << step;
          at += n;
        }
      }
    }
    ASSERT_EQ(CloseFile(file), 0);
  }
  // The end given to a file goes with its close: a new handle, which may get
  // the same number, reads the whole file.
  FileHandle file = OpenFile(path.c_str(), "rb");
  EndFileAt(file, 100);
  CloseFile(file);
  file = OpenFile(path.c_str(), "rb");
  std::vector<char> all(data.size() + 1);
  EXPECT_EQ(FileRead(all.data(), 1, static_cast<unsigned>(all.size()), file), static_cast<int>(data.size()));
  CloseFile(file);
  unlink(path.c_str());
}

// ---- The certificate table of a PE header ----

// A header of `total` bytes: the PE header at pe_at, a PE32 or PE32+ optional
// header with `count` data directory entries, and the security entry.
struct PeHeader {
  std::uint16_t magic = 0x10B;
  std::uint32_t pe_at = 0x80, count = 16, start = 0, size = 0;
  std::size_t total = 512;

  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> b(total > 1024 ? total : 1024, 0);
    b[0] = 'M';
    b[1] = 'Z';
    PutLe32(&b[60], pe_at);
    std::memcpy(&b[pe_at], "PE\0\0", 4);
    const std::size_t optional = pe_at + 24, entry = optional + (magic == 0x20B ? 144 : 128);
    PutLe16(&b[optional], magic);
    PutLe32(&b[entry - 36], count);
    PutLe32(&b[entry], start);
    PutLe32(&b[entry + 4], size);
    b.resize(total);
    return b;
  }
};

struct TableCase {
  const char* name;
  PeHeader header;
  std::uint32_t file_size;
  std::uint32_t expected;
};

TEST(CertificateTable, FoundOnlyWhereItEndsTheFile) {
  const TableCase cases[] = {
      {"PE32, no signature", {}, 50000, 0},
      {"PE32, signed", {.start = 49000, .size = 1000}, 50000, 49000},
      {"PE32+, signed", {.magic = 0x20B, .start = 49000, .size = 1000}, 50000, 49000},
      {"the table past the end", {.start = 49000, .size = 1001}, 50000, 0},
      {"bytes after the table", {.start = 49000, .size = 999}, 50000, 0},
      {"a size that wraps past 4 GiB", {.start = 0x80000000u, .size = 0x80000000u}, 0, 0},
      {"a table that ends the largest file", {.start = 0xFFFFFE00u, .size = 0x1FF}, 0xFFFFFFFFu, 0xFFFFFE00u},
      {"an empty table", {.start = 50000, .size = 0}, 50000, 0},
      {"a table from the file's start", {.start = 0, .size = 50000}, 50000, 0},
      {"four directory entries", {.count = 4, .start = 49000, .size = 1000}, 50000, 0},
      {"an unknown magic", {.magic = 0x107, .start = 49000, .size = 1000}, 50000, 0},
      {"a header cut in the entry", {.start = 49000, .size = 1000, .total = 0x80 + 24 + 128 + 7}, 50000, 0},
      {"a header cut just after it", {.start = 49000, .size = 1000, .total = 0x80 + 24 + 128 + 8}, 50000, 49000},
      {"PE32+ cut just after it", {.magic = 0x20B, .start = 49000, .size = 1000, .total = 0x80 + 24 + 144 + 8},
       50000, 49000},
      {"the PE header past the bytes", {.pe_at = 0x1000, .start = 49000, .size = 1000}, 50000, 0},
      {"the PE header's offset all bits set", {.pe_at = 0xFFFFFFFFu, .start = 49000, .size = 1000}, 50000, 0},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An exactly sized copy: a read past the bytes is the sanitizers' to see.
    std::vector<unsigned char> bytes;
    if (std::uint64_t{c.header.pe_at} + 300 < 1024) {
      bytes = c.header.Bytes();
    } else {
      PeHeader in_place = c.header;
      in_place.pe_at = 0x80;
      bytes = in_place.Bytes();
      PutLe32(&bytes[60], c.header.pe_at);
    }
    EXPECT_EQ(CertificateTableStart(bytes.data(), bytes.size(), c.file_size), c.expected);
  }
  // Shorter than the DOS header, or not one.
  const std::vector<unsigned char> signed_header = PeHeader{.start = 49000, .size = 1000}.Bytes();
  for (std::size_t length : {std::size_t{0}, std::size_t{63}})
    EXPECT_EQ(CertificateTableStart(std::vector<unsigned char>(signed_header.begin(), signed_header.begin() + length).data(),
                                    length, 50000),
              0u);
  std::vector<unsigned char> not_mz = signed_header;
  not_mz[0] = 'Z';
  EXPECT_EQ(CertificateTableStart(not_mz.data(), not_mz.size(), 50000), 0u);
  std::vector<unsigned char> not_pe = signed_header;
  not_pe[0x80 + 2] = 1;
  EXPECT_EQ(CertificateTableStart(not_pe.data(), not_pe.size(), 50000), 0u);
}

// The one test of a Windows program's head, for the module and kivpack.
TEST(PeImage, WindowsProgramHead) {
  struct Case {
    const char* head;
    std::size_t length;
    bool windows;
  } cases[] = {
      {"MZ\x90", 3, true}, {"MZ", 2, true}, {"M", 1, false}, {"", 0, false}, {"ZM", 2, false}, {"mz", 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsWindowsProgram(reinterpret_cast<const unsigned char*>(c.head), c.length), c.windows) << c.head;
}

// A UTF-8 console takes only well-formed UTF-8 for a character: any other
// byte is one byte of its own, which forms no character, so that no C1 code
// byte after it passes to the terminal inside a "character".
TEST(ConsoleChar, Utf8TakesOnlyWellFormedCharacters) {
  const bool saved = host.console_utf8;
  host.console_utf8 = true;
  struct Case {
    std::string bytes;
    int size;
    int control;
  } cases[] = {
      {"A", 1, -1},
      {"\x1B[", 1, 0x1B},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},  // C1 controls, two bytes each
      {"\xC2\x9B" "2J", 2, 0x9B},
      {"\xC2\xA0", 2, -1},  // valid forms, smallest and largest of each size
      {"\xDF\xBF", 2, -1},
      {"\xE0\xA0\x80", 3, -1},
      {"\xED\x9F\xBF", 3, -1},
      {"\xEE\x80\x80", 3, -1},
      {"\xEF\xBF\xBF", 3, -1},
      {"\xF0\x90\x80\x80", 4, -1},
      {"\xF4\x8F\xBF\xBF", 4, -1},
      {"\xE2\x80\x8B", 3, InvisibleFormat},
      {"\xE2\x81\xAF", 3, InvisibleFormat},  // U+206F, the last of the deprecated shaping controls
      {"\xC0\xAF", 1, NotACharacter},  // overlong
      {"\xC1\xBF", 1, NotACharacter},
      {"\xE0\x80\x9B", 1, NotACharacter},
      {"\xE0\x9F\xBF", 1, NotACharacter},
      {"\xF0\x80\x80\x80", 1, NotACharacter},
      {"\xF0\x8F\xBF\xBF", 1, NotACharacter},
      {"\xED\xA0\x80", 1, NotACharacter},  // surrogates
      {"\xED\xBF\xBF", 1, NotACharacter},
      {"\xF4\x90\x80\x80", 1, NotACharacter},  // past U+10FFFF
      {"\xF4\xBF\xBF\xBF", 1, NotACharacter},
      {"\xC3", 1, NotACharacter},  // cut by the end of the text
      {"\xE6\x97", 1, NotACharacter},
      {"\xF0\x90\x80", 1, NotACharacter},
      {"\xC3\x41", 1, NotACharacter},  // a byte that continues nothing
      {"\xE6\x97\xC3\xA9", 1, NotACharacter},
      {"\xF0\x90\x80\x1B", 1, NotACharacter},
      {"\xFF\x9B\x9B\x32\x4A", 1, NotACharacter},
      {"\xFF\x99\xAE", 1, NotACharacter},
  };
  for (const Case& c : cases) {
    ConsoleChar got = ConsoleCharAt(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(got.size, c.size) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(got.control, c.control) << ::testing::PrintToString(c.bytes);
  }
  // Every byte that leads no character, before what would continue one.
  for (int lead = 0x80; lead <= 0xFF; lead++) {
    if (lead >= 0xC2 && lead <= 0xF4) continue;
    const char bytes[] = {static_cast<char>(lead), '\x9B', '\x9B', '\x9B'};
    ConsoleChar got = ConsoleCharAt(bytes, 4);
    EXPECT_EQ(got.size, 1) << lead;
    EXPECT_EQ(got.control, NotACharacter) << lead;
  }
  host.console_utf8 = saved;
}

// A console in another multibyte character set reads that set's characters
// whole, the C library's way: bytes that form none are one byte of their own,
// so that a C1 code byte after a lead never passes inside a "character"; a C1
// control of the set's (a byte in EUC-JP, four in GB18030) is a control.  A
// lone byte 0x80-0x9F that is no character (in Shift_JIS) is taken for a C1
// code all the same by the comment filter, and shown as '?' by the name's.
TEST(ConsoleChar, OtherMultibyteSetsTakeOnlyTheirOwnCharacters) {
  struct Case {
    std::string bytes;
    int size;
    int control;
  };
  struct Locale {
    const char* name;
    const char* source;
    const char* charmap;
    std::vector<Case> cases;
  } locales[] = {
      {"ja_JP.EUC-JP", "ja_JP", "EUC-JP",
       {{"\xA4\xA2", 2, -1},              // a kana
        {"\x8E\xB1", 2, -1},              // a half-width kana after SS2
        {"\x8F\xB0\xA1", 3, -1},          // a JIS X 0212 kanji after SS3
        {"\x8E\x9B" "2J", 1, NotACharacter},  // SS2 before a C1 code
        {"\xA4\x1B[2J", 1, NotACharacter},   // a lead before an escape
        {"\xC2\x9B", 1, NotACharacter},
        {"\x9B" "2J", 1, 0x9B},  // the set's own C1 code
        {"\xA4", 1, NotACharacter}}},       // cut by the end of the text
      {"ja_JP.SJIS", "ja_JP", "SHIFT_JIS",
       {{"\x82\xA0", 2, -1},
        {"\x81\x5C", 2, -1},  // a trail byte in the ASCII range
        {"\xB1", 1, -1},       // a half-width kana, one byte
        {"\x9B\x40", 2, -1},  // 0x9B leads a kanji here
        {"\x9B" "2J", 1, NotACharacter},
        {"\x81\x1B[2J", 1, NotACharacter},
        {"\x80", 1, NotACharacter},
        {"\x82", 1, NotACharacter}}},
      {"zh_CN.GB18030", "zh_CN", "GB18030",
       {{"\xC4\xE3", 2, -1},
        {"\x81\x30\x81\x30", 4, 0x80},  // U+0080 and U+009B: C1 controls in four bytes
        {"\x81\x30\x83\x37", 4, 0x9B},
        {"\x81\x30\x9B", 1, NotACharacter},
        {"\x81\x1B", 1, NotACharacter},
        {"\x81\x30", 1, NotACharacter}}},
  };
  const char* saved_locpath = std::getenv("LOCPATH");
  const HostState saved = host;
  setenv("LOCPATH", TestLocalesPath(), 1);
  host.console_utf8 = false;
  for (const Locale& locale : locales) {
    ASSERT_TRUE(MakeTestLocale(locale.name, locale.source, locale.charmap))
        << "localedef made no " << locale.name << " locale (Debian's locales)";
    ASSERT_NE(std::setlocale(LC_ALL, locale.name), nullptr) << locale.name;
    for (const Case& c : locale.cases) {
      ConsoleChar got = ConsoleCharAt(c.bytes.data(), static_cast<int>(c.bytes.size()));
      EXPECT_EQ(got.size, c.size) << locale.name << " " << ::testing::PrintToString(c.bytes);
      EXPECT_EQ(got.control, c.control) << locale.name << " " << ::testing::PrintToString(c.bytes);
    }
  }
  std::setlocale(LC_ALL, "C");
  host = saved;
  if (saved_locpath != nullptr) setenv("LOCPATH", saved_locpath, 1);
  else unsetenv("LOCPATH");
}

}  // namespace
