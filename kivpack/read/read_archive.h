// kivpack's reading verbs: list, test and extract an archive, a
// self-extracting program or the first volume of a set, with the module's own
// reader, decoder, cipher and extraction, in this process.  kivpack never runs
// the program it reads.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class ReadVerb { List, Test, Extract };

// What to do with a file that already has an entry's name.
enum class Overwrite {
  Never,   // keep the file, and say so
  Always,  // replace it
  Rename,  // extract the entry under the first free name NAME.1, NAME.2, ...
};

struct ReadOptions {
  ReadVerb verb = ReadVerb::List;
  std::string archive;             // as given on the command line
  std::string directory;           // extract below it ("": the current folder)
  std::vector<std::string> paths;  // the entries wanted, by name or folder; none: all
  Overwrite overwrite = Overwrite::Never;
  std::string password_file;       // "" : asked on the terminal when an entry needs one
  bool verbose = false;            // the listing shows the comments
};

// The state of a reading run that kivpack's answers to the module's questions
// (read/read_answers.cpp, read/read_console.cpp) consult.
struct ReadState {
  ReadOptions options;
  std::vector<std::string> wanted;  // the paths as entry names compare: no "./", no trailing separator
  std::vector<bool> matched;        // per wanted path: some entry had it
  std::string password;             // from the file or the terminal, wiped at the end
  bool comments_shown = false;      // comments reach the output (the verbose listing)
  bool windows_program = false;     // the file starts with "MZ": its key is in code page 850
  // The folder entries extracted, each with its stored time: set once the
  // files inside are written, which would otherwise change it again.
  std::vector<std::pair<std::string, std::uint32_t>> folder_times;
};
extern ReadState read_state;

// Runs the verb and returns kivpack's exit status: 0 all good, 1 a warning,
// 2 a fatal error, a CRC error or a wrong password.  A fatal end inside the
// module's code ends the process with the same statuses.
int ReadArchive(const ReadOptions& options);

// Whether the stored name is one of the wanted paths or lies below one; marks
// the paths it matches.  Every name is wanted when no path is given.
bool NameWanted(const char* name);

// Notes the entry the module is about to extract, when a folder, for its
// time (see ReadState::folder_times).
void NoteFolderEntry();

// kivpack's status for a status of the module's run.
int ReadStatus(int module_status);

// The listing, on the archive open in archive_state; returns the module's status.
void ListOpenArchive();
