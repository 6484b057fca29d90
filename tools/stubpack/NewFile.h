// Writing a file that must be new: created in one step that fails when
// anything (a file, a link) already has the name, so a key is never written
// over another file nor through a link someone planted, and a secret one is
// readable by its owner from the moment it exists.
#pragma once

#include <string>

// Creates path and writes data; throws BuildError when path exists or the
// write fails (nothing is left then). ownerOnly: on the host, mode 0600 from
// the start; on Windows the file takes its folder's rights.
void WriteNewFile(const std::string& path, const std::string& data, bool ownerOnly);
