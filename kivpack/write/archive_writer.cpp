// Writing Kiv 2.0 archives: the marker, the main header with the archive
// comment, then one file block per entry (or per volume part of an entry).
#include "write/archive_writer.h"

#include <algorithm>
#include <cstdio>

#include "checksum/crc32.h"
#include "archive/format.h"
#include "crypt/cipher.h"
#include "system/code_page.h"
#include "write/entry_packing.h"
#include "write/header_images.h"
#include "system/output_file.h"
#include "terminal/messages.h"
#include "terminal/progress.h"
#include "write/volume_writer.h"
#include "write/names_for_windows.h"

namespace {

void Encipher(std::vector<unsigned char>& data, const std::string& password) {
  data.resize((data.size() + CipherBlockSize - 1) / CipherBlockSize * CipherBlockSize, 0);
  InitCipher(password.c_str());
  for (std::size_t offset = 0; offset < data.size(); offset += CipherBlockSize) EncipherBlock(data.data() + offset);
}

}  // namespace

static std::uint8_t HostOf(const VolumeWriter& w) { return w.windows_target ? HostWin32 : HostUnix; }

static std::uint32_t AttributesOf(const VolumeWriter& w, const PackEntry& entry) {
  return w.windows_target ? entry.attributes : entry.mode;
}

// Writes one entry's headers and data, splitting the data over volumes when the
// current one is full.  Each part but the last continues in the next volume and
// carries the CRC-32 of its own packed bytes; the last carries the entry's.
static bool WriteEntry(VolumeWriter& w, const PackEntry& entry, std::uint16_t flags, std::uint8_t method,
                       const std::vector<unsigned char>& data, std::uint32_t unp_size, std::uint32_t file_crc) {
  const PackOptions& o = *w.options;
  std::vector<unsigned char> comment;
  if (!entry.comment.empty()) {
    std::vector<unsigned char> text(entry.comment.begin(), entry.comment.end());
    comment = CommentBlockBytes(text, 0);
  }
  std::uint16_t dictionary = entry.directory ? DirectoryDictionary : WindowDictionary;
  flags |= static_cast<std::uint16_t>(dictionary << DictionaryShift);
  std::size_t offset = 0;
  std::uint16_t part_flags = 0;
  for (;;) {
    std::size_t header_size = EntryHeaderSize + entry.name.size() + comment.size();
    std::size_t part = data.size() - offset;
    bool to_next = false;
    if (o.volume_size != 0) {
      std::uint64_t room = w.written + header_size < o.volume_size ? o.volume_size - w.written - header_size : 0;
      if (part > room) {
        part = static_cast<std::size_t>(room);
        to_next = true;
      }
    }
    std::uint16_t f = flags | part_flags | (to_next ? EntryToNext : 0);
    std::uint32_t crc = to_next ? ~Crc32Update(CrcStart, data.data() + offset, part) : file_crc;
    if (!Put(w, EntryHeaderBytes(f, static_cast<std::uint32_t>(part), unp_size, HostOf(w), crc, entry.dos_time,
                                 SupportedVersion, method, entry.name, AttributesOf(w, entry), comment)) ||
        !Put(w, data.data() + offset, part))
      return false;
    offset += part;
    if (!to_next) return true;
    comment.clear();
    part_flags = EntryFromPrevious;
    std::string next = NextVolumeName(w.names.back());
    if (next.empty() || !CloseVolume(w)) {
      if (next.empty()) {
        w.failed = true;
        w.message = w.names.back() + ": no name left for the next volume, after " + std::to_string(w.names.size()) +
                    " volumes; choose a larger --volume-size";
      }
      return false;
    }
    if (!OpenVolume(w, next, {}, {})) return false;
  }
}

// Whether name is one of folders or lies below one.
static bool Below(const std::vector<std::string>& folders, const std::string& name) {
  for (const std::string& folder : folders)
    if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 && name[folder.size()] == '/')
      return true;
  return false;
}

// The entries as they are stored: names in the target's code page, comments
// too, every name short enough.  Checked before anything is packed.  For the
// Windows module a name that code page 850 cannot hold is left out (with all
// below it, when a folder), and one that Windows refuses is packed with a
// warning: the module will refuse it at extraction, the rest extracts.
static bool StoredEntries(const VolumeWriter& w, const std::vector<PackEntry>& entries, std::vector<PackEntry>& stored,
                          std::vector<std::string>& kept_names, PackSummary& summary, std::string& message) {
  stored.clear();
  kept_names.clear();
  std::vector<std::string> left_out, refused, trimmed;  // folders already named in a warning
  for (const PackEntry& original : entries) {
    if (Below(left_out, original.name)) continue;
    PackEntry entry = original;
    if (w.windows_target) {
      std::string name;
      if (!ToCodePage850(entry.name, name)) {
        ReportWarning(entry.source +
                      ": not stored: its name has a character that code page 850, the Windows module's, cannot hold");
        summary.passed_over++;
        if (entry.directory) left_out.push_back(original.name);
        continue;
      }
      if (!Below(refused, original.name) && WindowsRefusesName(original.name)) {
        ReportWarning(entry.source + ": packed, but Windows refuses the name " + original.name +
                      ": the Windows module will not extract it");
        summary.refused_names++;
        if (entry.directory) refused.push_back(original.name);
      } else if (!Below(trimmed, original.name)) {
        // Two stored names may then meet on one file: say so once a folder.
        const std::string made = NameAsWindowsMakesIt(original.name);
        if (made != original.name) {
          ReportWarning(entry.source + ": packed, but Windows drops the trailing dots and blanks of the name " +
                        original.name + ": the Windows module extracts it as " + made);
          if (entry.directory) trimmed.push_back(original.name);
        }
      }
      entry.name = name;
      CommentForWindows(entry.comment);
    }
    if (entry.name.size() > NameCapacity - 1) {
      message = entry.source + ": a stored name holds at most 259 bytes";
      return false;
    }
    stored.push_back(std::move(entry));
    kept_names.push_back(original.name);
  }
  if (stored.empty()) {
    message = "nothing to pack; no archive written";
    return false;
  }
  return true;
}

// The key the entries are enciphered with.  The Windows module takes the
// password as its console gives it, in the console's code page: a password
// outside ASCII is stored as code page 850 gives it, the code page of the
// consoles of western Europe, and typed the same only there.
static bool CipherKey(const VolumeWriter& w, const std::string& password, std::string& key, PackSummary& summary,
                      std::string& message) {
  key = password;
  if (!w.windows_target || IsAscii(password)) return true;
  if (!ToCodePage850(password, key)) {
    message = "the password has a character that code page 850 cannot hold, and the Windows module could not take it; "
              "no archive written";
    return false;
  }
  ReportWarning("the password is not ASCII: the Windows program takes it as typed on a console of code page 850 only");
  summary.password_for_console = true;
  return true;
}

bool WriteArchive(const PackOptions& o, const WriteInputs& in, const std::vector<PackEntry>& entries,
                  PackSummary& summary, std::string& message) {
  BuildCrcTable();
  const std::vector<unsigned char>& module = in.module;
  std::vector<unsigned char> comment_block;
  if (!in.comment.empty()) {
    std::string comment = in.comment;
    // The Windows module shows the archive comment: a plain archive's is
    // stored as given, whatever the host.
    if (o.sfx && in.windows_target) CommentForWindows(comment);
    comment_block = CommentBlockBytes(std::vector<unsigned char>(comment.begin(), comment.end()), o.level);
  }
  // The first volume must hold at least its headers and one byte of data.
  if (o.volume_size != 0 && o.volume_size < module.size() + MarkerSize + MainHeaderSize + comment_block.size() + 300) {
    message = "--volume-size is too small to hold the archive's headers";
    return false;
  }

  VolumeWriter w;
  w.options = &o;
  w.windows_target = in.windows_target;
  // Stored entries share no stream: such an archive is not solid.
  bool solid = o.solid && o.level > 0;
  w.main_flags = static_cast<std::uint16_t>((solid ? ArcSolid : 0) | (o.volume_size != 0 ? ArcVolume : 0));
  std::vector<PackEntry> stored;
  std::vector<std::string> kept_names;  // as given, for -v: the stored ones may be in code page 850
  if (!StoredEntries(w, entries, stored, kept_names, summary, message)) return false;
  std::string key;
  if (!CipherKey(w, in.password, key, summary, message)) return false;
  std::uint64_t total = 0;
  for (const PackEntry& entry : stored) total += entry.size;
  StartProgress(!o.quiet, total);
  output_state.executable = o.sfx;

  bool ok = OpenVolume(w, o.output, module, comment_block);
  if (ok) {
    auto write = [&](std::size_t i, PackedEntry& packed) {
      const PackEntry& entry = stored[i];
      if (packed.held_open) {
        ReportWarning(entry.source + ": a file that another program holds open is not stored");
        summary.passed_over++;
        return true;
      }
      if (o.verbose) {
        ClearProgress();
        std::printf("%s\n", Printable(kept_names[i]).c_str());
      }
      if (packed.changed) {
        ReportWarning(entry.source + ": changed while it was read; the archive holds what was read");
        summary.changed_files++;
      }
      std::uint16_t flags = packed.solid ? EntrySolid : 0;
      if (!key.empty() && !packed.data.empty()) {
        Encipher(packed.data, key);
        flags |= EntryEncrypted;
      }
      summary.entries++;
      summary.input_bytes += packed.unp_size;
      TickProgress();
      return WriteEntry(w, entry, flags, packed.method, packed.data, packed.unp_size, packed.file_crc);
    };
    std::string pack_message;
    if (!PackEntries(o, stored, write, pack_message) && !w.failed) {
      w.failed = true;
      w.message = pack_message;
    }
    ok = !w.failed;
  }
  ok = CloseVolume(w) && ok;
  std::fill(key.begin(), key.end(), '\0');
  ClearProgress();
  if (!ok || !CommitOutputs(w.message)) {
    message = w.message;
    DiscardOutputs();
    return false;
  }
  summary.output_bytes = w.total;
  summary.module_bytes = module.size();
  return true;
}
