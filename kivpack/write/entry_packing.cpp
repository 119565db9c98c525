#include "write/entry_packing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "checksum/crc32.h"
#include "archive/format.h"
#include "compress/compress.h"
#include "system/output_file.h"
#include "terminal/progress.h"
#include "system/source_file.h"

namespace {

// Entries first to last-1, packed by one thread; a solid archive's chain
// starts with the first.
struct PackJob {
  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<PackedEntry> results;
  bool done = false;
  bool failed = false;
  std::string message;
  std::exception_ptr error;
};

// The jobs and the threads' shared records.
struct PackRun {
  const PackOptions* options;
  const std::vector<PackEntry>* entries;
  std::vector<PackJob> jobs;
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next_job = 0;     // the next job a thread takes
  std::size_t written_jobs = 0;  // jobs handed to the writer
  std::size_t ahead = 0;         // jobs that may be packed ahead of the writer
  std::atomic<bool> stop{false};
};

// Non-solid entries are independent: they are still packed in jobs of a few,
// so that small files do not cost a hand-over each.
constexpr std::uint64_t IndependentJobBytes = 1u << 20;

void MakeJobs(PackRun& run) {
  const std::vector<PackEntry>& entries = *run.entries;
  std::uint64_t cut = run.options->solid ? ChainBytes : IndependentJobBytes;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < entries.size(); i++) {
    if (run.jobs.empty() || bytes >= cut) {
      run.jobs.emplace_back();
      run.jobs.back().first = i;
      bytes = 0;
    }
    run.jobs.back().last = i + 1;
    bytes += entries[i].size;
  }
}

// A file that another program holds open is left out, not a failure: the
// message goes, and the writer warns.
bool LeftOutWhenHeld(bool ok, PackedEntry& out, std::string& message) {
  if (ok || !out.held_open) return ok;
  message.clear();
  return true;
}

// Reads an entry's file whole, for storing.
bool ReadStored(const PackEntry& entry, PackedEntry& out, bool count_progress, std::string& message) {
  out.data.clear();
  out.data.reserve(static_cast<std::size_t>(entry.size));
  std::uint32_t crc = CrcStart;
  bool ok = ReadSourceFile(
      entry.source, entry.size, entry.mtime_ns,
      [&](const std::uint8_t* bytes, std::size_t count) {
        crc = Crc32Update(crc, bytes, count);
        out.data.insert(out.data.end(), bytes, bytes + count);
        if (count_progress) AddProgress(count);
      },
      out.changed, out.held_open, message);
  out.method = StoredMethod;
  out.unp_size = static_cast<std::uint32_t>(out.data.size());
  out.file_crc = ~crc;
  return LeftOutWhenHeld(ok, out, message);
}

// Packs one entry, continuing the chain when one is started.
bool PackOne(const PackOptions& o, const PackEntry& entry, EncoderState& encoder, bool& chain_started,
             PackedEntry& out, std::string& message) {
  out.method = StoredMethod;
  if (entry.directory) return true;
  if (o.level == 0 || entry.size == 0) return ReadStored(entry, out, true, message);
  EntryPacker p = BeginEntry(encoder, o.level, chain_started);
  std::uint32_t crc = CrcStart;
  std::uint64_t size = 0;
  bool ok = ReadSourceFile(
      entry.source, entry.size, entry.mtime_ns,
      [&](const std::uint8_t* bytes, std::size_t count) {
        crc = Crc32Update(crc, bytes, count);
        size += count;
        FeedEntry(p, bytes, count);
        AddProgress(count);
      },
      out.changed, out.held_open, message);
  // Nothing was fed when the file was held: the entry ends empty, and a
  // chain goes on untouched.
  std::vector<unsigned char> packed = FinishEntry(p);
  if (!ok) return LeftOutWhenHeld(ok, out, message);
  out.unp_size = static_cast<std::uint32_t>(size);
  out.file_crc = ~crc;
  if (size == 0) return true;  // emptied while read: stored, and the chain goes on untouched
  // In a solid archive every entry continues the stream of the one before,
  // so it is packed even where storing would be smaller; but the first entry
  // of a chain that packs no smaller (data packed already) is stored, and the
  // chain starts with the next entry.
  if ((o.solid && chain_started) || packed.size() < size) {
    out.solid = chain_started;
    chain_started = o.solid;
    out.data = std::move(packed);
    out.method = static_cast<std::uint8_t>(StoredMethod + o.level);
    return true;
  }
  // Stored after all: read again, and what was read then is what is stored.
  std::uint32_t packed_crc = out.file_crc;
  bool changed = out.changed;
  if (!ReadStored(entry, out, false, message)) return false;
  if (out.held_open) return true;
  out.changed = out.changed || changed || out.file_crc != packed_crc || out.unp_size != size;
  return true;
}

void RunJob(PackRun& run, PackJob& job, EncoderState& encoder) {
  bool chain_started = false;
  for (std::size_t i = job.first; i < job.last && !run.stop; i++) {
    job.results.emplace_back();
    if (!PackOne(*run.options, (*run.entries)[i], encoder, chain_started, job.results.back(), job.message)) {
      job.results.pop_back();
      job.failed = true;
      return;
    }
  }
}

void Worker(PackRun& run) {
  EncoderState encoder;
  std::unique_lock<std::mutex> held(run.lock);
  for (;;) {
    run.changed.wait(held, [&] {
      return run.stop || run.next_job >= run.jobs.size() || run.next_job < run.written_jobs + run.ahead;
    });
    if (run.stop || run.next_job >= run.jobs.size()) return;
    PackJob& job = run.jobs[run.next_job++];
    held.unlock();
    try {
      RunJob(run, job, encoder);
    } catch (...) {
      job.error = std::current_exception();
    }
    held.lock();
    job.done = true;
    run.changed.notify_all();
  }
}

// Hands the jobs' results to write in order.
bool WriteResults(PackRun& run, const std::function<bool(std::size_t, PackedEntry&)>& write, std::string& message) {
  for (PackJob& job : run.jobs) {
    {
      std::unique_lock<std::mutex> held(run.lock);
      while (!job.done) {
        run.changed.wait_for(held, std::chrono::milliseconds(100));
        held.unlock();
        TickProgress();
        held.lock();
      }
    }
    if (job.error) std::rethrow_exception(job.error);
    if (job.failed) {
      message = job.message;
      return false;
    }
    for (std::size_t k = 0; k < job.results.size(); k++)
      if (!write(job.first + k, job.results[k])) return false;
    std::vector<PackedEntry>().swap(job.results);
    std::lock_guard<std::mutex> held(run.lock);
    run.written_jobs++;
    run.changed.notify_all();
  }
  return true;
}

}  // namespace

int PackingThreads(const PackOptions& options) {
  if (options.threads > 0) return options.threads;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool PackEntries(const PackOptions& options, const std::vector<PackEntry>& entries,
                 const std::function<bool(std::size_t, PackedEntry&)>& write, std::string& message) {
  PackRun run;
  run.options = &options;
  run.entries = &entries;
  MakeJobs(run);
  std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(PackingThreads(options)), run.jobs.size());
  run.ahead = count + 1;
  std::vector<std::thread> threads;
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> held(run.lock);
      run.stop = true;
      run.changed.notify_all();
    }
    for (std::thread& t : threads) t.join();
  };
  bool ok;
  try {
    // Signals are taken by this thread alone, which owns the output files.
    BlockCleanupSignals(true);
    for (std::size_t t = 0; t < count; t++) threads.emplace_back(Worker, std::ref(run));
    BlockCleanupSignals(false);
    ok = WriteResults(run, write, message);
  } catch (...) {
    BlockCleanupSignals(false);
    finish();
    throw;
  }
  finish();
  return ok;
}
