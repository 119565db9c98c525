// Finding the entries under the paths given to the packer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "write/pack_state.h"
#include "system/source_facts.h"

// The stored name of a path given on the command line, like tar: leading '/'
// and '.' / '..' components dropped.
std::string StoredName(const std::string& path);
// The archive being written, when a file of that name exists already: it is
// never packed into itself.
struct OutputIdentity {
  bool exists = false;
  FileIdentity file;
  std::uint64_t size = 0;     // a file of another size or time is another file
  std::int64_t mtime_ns = 0;
};
OutputIdentity IdentityOf(const std::string& output);

// What the walk follows besides the paths themselves.
struct CollectRules {
  OutputIdentity output;
  std::vector<std::string> excludes;  // --exclude patterns
  bool clamp_time = false;            // SOURCE_DATE_EPOCH is set:
  long long latest_time = 0;          //   no stored time is later than this
};

// A shell pattern as tar matches it against a stored name: '*' and '?' match
// '/' too; "[...]" matches one character of a set ("[!...]" or "[^...]" one
// outside it, "a-z" a range, by byte value); '\' takes the next character
// as it is.  The same on every host, whatever its locale.
bool MatchesPattern(const char* pattern, const char* text);

// Whether one of the --exclude patterns leaves out the entry stored as name.
// A pattern without '/' is matched against each component of the name; one
// with a '/' against the whole name and against each folder above it (a
// leading "/" or "./" and a trailing "/" of such a pattern are dropped, as
// stored names have none).
bool Excluded(const std::vector<std::string>& patterns, const std::string& name);

// The value of SOURCE_DATE_EPOCH: a decimal number of seconds since 1970,
// digits only.  False when text is anything else.
bool ParseSourceDateEpoch(const char* text, long long& seconds);

// Appends the paths of a -T list: one a line, empty lines ignored, a CR
// before the LF dropped; "-" reads standard input.
bool ReadPathList(const std::string& file, std::vector<std::string>& paths, std::string& message);

// Appends the entries of path and everything below it, in name order, passing
// over the output and what the excludes name.  What the format cannot store
// (a FIFO, a socket, a device, a link that leads nowhere or back into the
// walk) is named in a warning, counted in passed_over and left out.  Returns false with message
// set when path cannot be read, is the output itself, or holds a file larger
// than an entry can be.
bool CollectEntries(const std::string& path, const CollectRules& rules, std::vector<PackEntry>& entries,
                    std::uint64_t& passed_over, std::string& message);
