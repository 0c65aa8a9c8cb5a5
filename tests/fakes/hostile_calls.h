#pragma once

#include <string>

namespace ormelune {

// What a helper taken over by the file it reads would try, by name, built
// into the stand-in helper and, in the test build only, into the real one,
// which tries them in its jail. `folder` is the test's: it holds the
// grower's `notes.txt`, a database `ormelune.db` and a datagram receiver
// `receiver.sock`; for "take more memory than the limit" it is the limit,
// in bytes.
namespace HostileCalls {

// "ok" when the call worked, else the name of the error (EPERM, EACCES…);
// "unknown" for a name not listed.
std::string attempt(const std::string &call, const std::string &folder);

} // namespace HostileCalls

} // namespace ormelune
