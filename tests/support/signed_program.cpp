/*
 * Runs the two tools in order, since signing reads the key and certificate that the first run
 * leaves in the key folder; a nonzero status ends the work with a message.
 */
#include "support/signed_program.h"

#include "support/process.h"

std::string SignWithThrowawayCertificate(const std::string& openssl, const std::string& osslsigncode,
                                         const std::string& key_folder, const std::string& in, const std::string& out) {
  const std::string key = key_folder + "/key.pem", cert = key_folder + "/cert.pem";
  // Without a passphrase on the key (-nodes), signing has nothing to ask for. A run killed at its
  // deadline also reports a nonzero status.
  ProgramResult r = RunProgram({openssl,
                                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                 "/CN=kivsfx test vendor", "-keyout", key, "-out", cert},
                                "", "", {}});
  if (r.status != 0) return "openssl req failed: " + r.errors;
  r = RunProgram({osslsigncode,
                  {"sign", "-certs", cert, "-key", key, "-h", "sha256", "-n", "kivsfx test", "-in", in, "-out", out},
                  "", "", {}});
  if (r.status != 0) return "osslsigncode sign failed: " + r.output + r.errors;
  return "";
}
