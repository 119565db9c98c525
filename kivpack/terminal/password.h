// The password of an encrypted archive: never on the command line.
#pragma once
#include <string>

// From the terminal without echo (asked twice), or from the first line of a
// file ("-" for standard input).  False with message set on failure.
bool ReadPassword(const std::string& password_file, bool ask, std::string& password, std::string& message);
// Asks once on the terminal, without echo; false when there is no terminal
// or nothing was typed.
bool AskPasswordOnTerminal(const std::string& prompt, std::string& password);
