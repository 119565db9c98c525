// kivpack: packs files and folders into a Kiv 2.0 archive or a self-extracting program.
#include <clocale>
#include <cstdio>
#include <new>
#include <system_error>

#include "command_line/options.h"
#include "platform/process.h"
#include "read/read_archive.h"
#include "system/arguments.h"
#include "system/output_file.h"
#include "terminal/messages.h"
#include "write/pack_run.h"

// The fuzzers' build skips the checksums of headers and comments, which
// kivpack's reading verbs check with the module's code.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
#error "kivpack is never built in the fuzzing mode"
#endif

static int Run(const Request& request) {
  switch (request.kind) {
    case RequestKind::Pack: return RunPacking(request.pack);
    case RequestKind::Read: return ReadArchive(request.read);
    case RequestKind::Help: std::fputs(UsageText, stdout); return StatusDone;
    case RequestKind::Version:
      std::puts("kivpack " KIV_VERSION " (Kiv 2.0 archives)\n"
                "Copyright (c) 2026 The kivsfx developers; MIT licence.");
      return StatusDone;
    case RequestKind::Usage: std::fputs(UsageText, stderr); return StatusFailed;
    case RequestKind::Refused: break;
  }
  ReportError(request.error);
  return RunStatus();
}

int main(int argc, char** argv) {
  InstallCleanupHandlers();
  // The console's character set, which decides what of a name can be shown as
  // it is; and SIGPIPE ignored: a reader that goes away is a write error,
  // handled as any other.  Numbers keep the C locale's decimal point.
  InitHost(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  try {
    return Run(ReadCommandLine(CommandLineArguments(argc, argv)));
  } catch (const std::bad_alloc&) {
    // Whatever was being written goes, and nothing is left in its place.
    DiscardOutputs();
    ReportError("not enough memory");
  } catch (const std::system_error& e) {
    // No thread could be started.
    DiscardOutputs();
    ReportError(e.what());
  }
  return RunStatus();
}
