#pragma once

#include <string>

namespace wdn {

// Opens `name` for reading when it is a regular file (a symlink to one is fine); -1 otherwise,
// at once: a FIFO, a device or a socket would block the open or the reads, or never end.
int openRegularInput(const std::string& name);

// Whether two names lead to the same file (device and inode), whatever their spelling.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace wdn
