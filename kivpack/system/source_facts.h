// What kivpack learns of the files it packs, from the host: the kind, size,
// time and attributes of what a path leads to, and the names in a folder.
// Names are UTF-8 on every host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "system/host.h"

// Which file a path is, whatever the name it is reached by: two paths to the
// same file, through links or not, have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class SourceKind { File, Folder, Other };

struct SourceFacts {
  SourceKind kind = SourceKind::Other;
  const char* other_kind = "";  // for Other: what it is, in the words of a warning ("a FIFO")
  std::uint64_t size = 0;
  long long mtime_seconds = 0;  // since 1970
  std::int64_t mtime_ns = 0;    // the same, finer: to notice a file written while it is read
  // What each host keeps of a file, and its counterpart in the other's terms
  // for archives made for the other host: a Unix-like host's type and
  // permission bits, and the DOS attributes of a Windows host.
  std::uint32_t mode = 0;
  std::uint32_t attributes = 0;
  FileIdentity identity;
  // A folder's listing may give a file's facts but its identity (Windows's
  // does): LookAtSource then gives it, when it is wanted.
  bool identity_known = true;
};

enum class LookOutcome {
  Found,
  LeadsNowhere,  // a link whose target is missing
  Loops,         // a link that leads back to itself
  Failed,        // message tells why
};

// The length of the root that begins path on this host, which a stored name
// leaves out as it leaves out a leading '/': "C:" or "//server/share" on
// Windows; 0 elsewhere ('/' is dropped as an empty component).
std::size_t RootLength(const std::string& path);

// What path leads to, links followed.
LookOutcome LookAtSource(const std::string& path, SourceFacts& facts, std::string& message);
// What is in a folder: each name, "." and ".." left out, in the order the
// host gives, with the facts of what it leads to when the listing gives them
// (Windows's does, but for links and junctions), which spares a look at each
// file.
struct FolderEntry {
  std::string name;
  bool facts_known = false;
  SourceFacts facts;
};
bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries, std::string& message);
// A time since 1970 as the DOS date and time of the host's local time, as the
// self-extractor sets it back; clamped to the years DOS times hold.
std::uint32_t DosTimeOf(long long unix_seconds);
