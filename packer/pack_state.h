// The packer's records: what to pack, how, and where it goes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PackOptions {
  std::string output;             // the archive, or the self-extracting program with sfx
  std::vector<std::string> paths;
  int level = 3;                  // 0 stores, 1 fastest to 5 best
  bool solid = false;
  bool sfx = false;
  std::string module;             // the self-extracting module put in front of the archive
  bool ask_password = false;      // asked on the terminal, without echo
  std::string password_file;      // read from a file, or "-" for standard input
  std::uint64_t volume_size = 0;  // 0: one volume
  std::string comment_file;       // the archive comment
  std::vector<std::pair<std::string, std::string>> entry_comments;  // stored name, comment file
};

// One entry to pack, made from a file or a directory found under a path.
struct PackEntry {
  std::string source;        // where the data is read from
  std::string name;          // the stored name, components separated by '/'
  bool directory = false;
  std::uint32_t mode = 0;    // permission and type bits of the host
  std::uint32_t dos_time = 0;
  std::uint64_t size = 0;
  std::string comment;       // the entry comment, empty for none
};
