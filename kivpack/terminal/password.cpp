/*
 * Gets a password from a file or the console and checks it before use. A password file wins over
 * asking; with neither, ReadPassword succeeds with an empty password and skips the checks.
 */
#include "terminal/password.h"

#include "system/console_lines.h"

bool ReadPassword(const std::string& password_file, bool ask, std::string& password, std::string& message) {
  password.clear();
  if (!password_file.empty()) {
    if (!ReadFirstLine(password_file, password, message)) {
      // ReadFirstLine leaves message empty when the file opened but gave no line.
      if (message.empty()) message = "no password could be read from " + password_file;
      return false;
    }
  } else if (ask) {
    std::string again;
    // The second question is not put if the first one fails.
    if (!AskOnConsole("Password: ", password) || !AskOnConsole("Password again: ", again)) {
      message = "no terminal to ask the password on (use --password-file)";
      return false;
    }
    if (password != again) {
      message = "the two passwords differ";
      return false;
    }
  } else {
    return true;
  }
  if (password.empty()) {
    message = "the password is empty";
    return false;
  }
  // The self-extractor takes at most 127 bytes of a password.
  if (password.size() > 127) {
    message = "the password is longer than 127 bytes";
    return false;
  }
  return true;
}

bool AskPasswordOnTerminal(const std::string& prompt, std::string& password) {
  return AskOnConsole(prompt.c_str(), password) && !password.empty();
}
