// kivpack's console for the module's reader and extraction: the module's
// catalogue in English, written to standard output.
#include "read/read_console.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/walk.h"
#include "terminal/printable.h"
#include "read/read_state.h"
#include "platform/files.h"
#include "runtime/shown_text.h"
#include "startup/run.h"
#include "system/host_files.h"

// A write that failed, as tar tells it: the file, and the system's reason.
// The module ends the run right after the failed call, so errno still holds
// that reason; a device at the entry's name is refused before any write.
static const char* WriteErrorLine(int error) {
  static std::string line;
  char path[PathCapacity];
  if (MakeRelativePath(archive_state.entry.name, path)) return "Write error";
  std::string shown = path;
  for (char& c : shown)
    if (c == '\\') c = '/';
  line = PrintableConsoleText(shown) + ": cannot write: " +
         (KindOfName(path) == NameDevice ? std::string("a device or a FIFO is never written")
                                         : Printable(HostErrorText(error)));
  return line.c_str();
}

// Why the current entry's file or folder cannot be made, as tar tells it.
// The module says only that it cannot; kivpack finds the reason again from
// the name and the disk: a name that would leave the folder, one that the
// host keeps for a device or would make into another (Windows's "con",
// "a."), a folder on the way that is a link (never followed), a folder at a
// file's name, or else the system's reason for the last call that failed.
static const char* CannotCreateLine(const char* what, int error) {
  static std::string line;
  char path[PathCapacity];
  std::string reason;
  if (MakeRelativePath(archive_state.entry.name, path)) {
    reason = "the system would not create it under that name (a device's, or one it changes)";
    // path holds the name without its drives and leading separators.
    for (const char* c = path; *c != '\0'; c++)
      if (c[0] == '.' && c[1] == '.' && (c == path || IsPathSeparator(c[-1])) &&
          (c[2] == '\0' || IsPathSeparator(c[2])))
        reason = "it would leave the folder";
    if (path[0] == '\0') reason = "it names no file";
  } else {
    std::string walked;
    for (const char* c = path; *c != '\0'; c++) {
      if (IsPathSeparator(*c) && IsLink(walked)) {
        reason = "a folder on the way is a link, which is never followed";
        break;
      }
      walked += IsPathSeparator(*c) ? '/' : *c;
    }
    if (reason.empty()) {
      bool folder_entry = (archive_state.entry.attr & AttrDirectory) != 0;
      reason = !folder_entry && KindOfName(path) == NameDirectory ? "a folder has that name" : Printable(HostErrorText(error));
    }
  }
  line = std::string("\n") + what + " %s: " + reason;
  return line.c_str();
}

static const char* ReadErrorLine(int error) {
  static std::string line;
  line = PrintableConsoleText(archive_state.archive_name) + ": cannot read: " + Printable(HostErrorText(error));
  return line.c_str();
}

// No entry had one of the PATHs asked for: kivpack names each, and says no
// more than that.
static bool NoPathMatched() {
  if (read_state.wanted.empty()) return false;
  for (bool matched : read_state.matched)
    if (matched) return false;
  return true;
}

const char* ReadingText(MessageId id) {
  const int error = LastHostError();
  switch (id) {
    // The questions' texts: kivpack puts no question, its answers
    // (read/read_answers.cpp) come from the command line.
    case AnswersYesNoAll:
    case AnswersOverwrite:
    case AnswersContinueQuit:
    case EnterPassword:
    case PasswordFor:
    case InsertDisk:
    case UseCurrentPassword:
    case AlreadyExists:
    case EnterNewName:
    case PressEnterOrQuit: return "";
    case HelpTitle: return "\nKIV SFX archive";
    case HelpCommands: return "\n\n<Commands>";
    case HelpExtract: return "\n  -e      Extract from the archive (the default)";
    case HelpTest: return "\n  -t      Test the archive's files";
    case HelpList: return "\n  -v      List the archive's contents";
    case BadArchive: return "\nERROR: %s is not an archive, or a damaged one\n";
    case WriteErrorText: return WriteErrorLine(error);
    case ReadErrorText: return ReadErrorLine(error);
    case CloseErrorText: return "Error closing a file";
    case NotEnoughMemory: return "Not enough memory";
    case ProgramEnded: return "Stopped";
    case VolumeNotFound: return "\nCannot find volume %s";
    case TestingVolume: return "\n\nTesting volume %s\n";
    case ExtractingVolume: return "\n\nExtracting from volume %s\n";
    case CannotCreate: return CannotCreateLine("Cannot create", error);
    case CannotOpen: return "\nCannot open %s\n";
    case UnknownMethod: return "\nUnknown method in %s";
    case EntryOk: return " OK";
    case CrcFailed: return "CRC failed";
    case TestingArchive: return "Testing archive %s\n";  // the first line of the run
    case ExtractingArchive: return "Extracting from %s\n";
    // Entries that are only decoded, for the solid stream, are not shown.
    case OmitFolderLine: return "";
    case TestFolderLine: return "\nTesting     %-56s OK";
    case CreatedFolderLine: return "\nCreating    %-56s OK";
    case OmitEntryLine: return "";
    case TestEntryLine: return "\nTesting     %-56s";
    case ExtractEntryLine: return "\nExtracting  %-56s";
    case ContinuedEntryLine: return "\n...         %-56s";
    case CannotCreateFolder: return CannotCreateLine("Cannot create folder", error);
    case EncryptedCrcFailed: return "\nEncrypted file: CRC failed in %s (wrong password?)";
    case NothingToExtract: return NoPathMatched() ? "" : "\nNo files to extract";
    case AllOk: return "\nAll OK";
    case ErrorTotal: return "\nTotal errors: %ld";
    case BrokenArchiveHeader: return "Archive header damaged";
    case BrokenEntryHeader: return "File header damaged";
    case BrokenCommentHeader: return "Comment header damaged";
    case BrokenComment: return "Comment damaged";
    case BrokenEntryComment: return "File comment damaged";
    case ListSolid: return "Solid ";
    case ListSfx: return "SFX ";
    case ListVolumeLower: return "volume";
    case ListVolumeTitle: return "Volume";
    case ListArchiveLower: return "archive";
    case ListArchiveTitle: return "Archive";
    case ListNameColumns: return "\nPath/Comment\n            ";
    case ListFigureColumns: return "      Size   Packed Ratio  Date   Time     Attr      CRC   Meth Ver\n";
    case ListNoFile: return "  0 files\n";
    case UnexpectedEnd: return "Unexpected end of archive";
    case VolumeDataCrcFailed: return "\n%-20s : CRC of the packed data failed in volume %s";
  }
  return "";
}

// The module's formatter has made the text: its "%ld" is a 32-bit number, as
// the module's callers pass it.
void WriteReadingOutput(const char* bytes, int count) {
  if (count > 0) std::fwrite(bytes, 1, static_cast<std::size_t>(count), stdout);
}

// Only the verbose listing shows comments: every control character becomes
// '?', and only their line breaks are kept.  A longer line is shown in
// pieces of at most 1023 bytes.
void WriteReadingComment(const char* bytes, int count) {
  if (!read_state.comments_shown) return;
  char shown[1024];
  for (int start = 0; start < count;) {
    int end = start;
    while (end < count && bytes[end] != '\n' && end - start < static_cast<int>(sizeof shown) - 1) end++;
    int line_end = end > start && bytes[end - 1] == '\r' ? end - 1 : end;  // a CR LF line break
    int length = CopyShown(bytes + start, line_end - start, shown, sizeof shown);
    WriteReadingOutput(shown, length);
    if (end < count && bytes[end] == '\n') {
      WriteReadingOutput("\n", 1);
      end++;
    }
    start = end;
  }
}
