// What a reading verb of kivpack was asked for, and the state of its run
// that kivpack's answers to the module (read/read_answers.h) and its listing
// consult: the options, the paths wanted, the password.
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

// Takes the options of the run: the paths wanted, as entry names compare.
void SetReadOptions(const ReadOptions& options);

// Whether the stored name is one of the wanted paths or lies below one; marks
// the paths it matches.  Every name is wanted when no path is given.
bool NameWanted(const char* name);

// kivpack's status for a status of the module's run: 0 all good, 1 a
// warning, 2 a fatal error, a CRC error or a wrong password.
int ReadStatus(int module_status);
