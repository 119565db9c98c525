// Which host kivpack runs on.
#pragma once

// Whether this host is Windows: a plain archive is made for the host that
// makes it, with its names, attributes and host field, and kivpack.exe puts
// the Windows module in front of a self-extracting one unless told otherwise.
extern const bool HostIsWindows;
