// Signing a Windows program as a vendor does, for the tests that read signed
// programs.
#pragma once
#include <string>

// Makes a throwaway certificate and key in key_folder (openssl req) and signs
// the program `in` into `out` with them (osslsigncode sign, SHA-256).  "" when
// done, else what failed, with the tool's output.
std::string SignWithThrowawayCertificate(const std::string& openssl, const std::string& osslsigncode,
                                         const std::string& key_folder, const std::string& in, const std::string& out);
