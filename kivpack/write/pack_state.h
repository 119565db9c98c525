// The packer's records: what to pack, how, and where it goes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compress/levels.h"
#include "system/host.h"

// The self-extracting module an archive is made for, and with it the host
// whose names, attributes and host field the archive stores.
enum class ModuleTarget { Posix, Windows };

// A PATH operand, or a -T list of paths, in command-line order.
struct PathSource {
  std::string path;
  bool list = false;  // a file that names paths, one a line ("-": standard input)
};

struct PackOptions {
  std::string output;             // the archive, or the self-extracting program with sfx
  std::vector<PathSource> sources;  // the PATH operands and the -T lists, in command-line order
  std::vector<std::string> excludes;  // --exclude patterns, matched against stored names
  int level = DefaultLevel;       // 0 stores, 1 fastest to 5 best
  bool solid = true;              // one stream over the entries (cut into independent chains)
  int threads = 0;                // 0: one per core
  bool sfx = false;
  std::string module;             // --module: the self-extracting module put in front of the archive
  bool target_given = false;      // --target, which chooses the installed module
  ModuleTarget target = HostIsWindows ? ModuleTarget::Windows : ModuleTarget::Posix;
  bool ask_password = false;      // asked on the terminal, without echo
  std::string password_file;      // read from a file, or "-" for standard input
  std::uint64_t volume_size = 0;  // 0: one volume
  std::string comment_file;       // the archive comment
  std::vector<std::pair<std::string, std::string>> entry_comments;  // stored name, comment file
  bool quiet = false;             // errors and warnings only
  bool verbose = false;           // each entry's name as it is added
};

// What the packing run read for the writer, besides the entries: the module,
// the archive comment and the password, and the target they are written for.
struct WriteInputs {
  bool windows_target = false;         // names, attributes, host field and comments as Windows takes them
  std::vector<unsigned char> module;   // put in front of the archive (sfx)
  std::string comment;                 // the archive comment, empty for none
  std::string password;                // empty: not encrypted
};

// One entry to pack, made from a file or a directory found under a path.
struct PackEntry {
  std::string source;        // where the data is read from
  std::string name;          // the stored name, components separated by '/'
  bool directory = false;
  std::uint32_t mode = 0;        // type and permission bits, as a Unix-like host stores them
  std::uint32_t attributes = 0;  // DOS attributes, as a Windows host stores them
  std::uint32_t dos_time = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // modification time when collected, to notice a change while read
  std::string comment;       // the entry comment, empty for none
};

// What an archive was made of, for the closing line.
struct PackSummary {
  std::uint64_t entries = 0;
  std::uint64_t input_bytes = 0;
  std::uint64_t output_bytes = 0;  // every volume, module included
  std::uint64_t module_bytes = 0;  // the self-extracting module in front of it
  std::uint64_t changed_files = 0;  // files that changed while they were read
  std::uint64_t passed_over = 0;    // entries whose names the target cannot hold, left out
  std::uint64_t refused_names = 0;  // entries packed under names that Windows refuses
  bool password_for_console = false;  // a password outside ASCII, stored as the Windows console gives it
};
