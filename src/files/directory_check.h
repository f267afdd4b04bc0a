// The check of a directory that the user typed, or that a file is about to
// be written into, with the creation of missing levels on request.
#pragma once

#include <string_view>

namespace zuz {

struct Session;

// 1: go ahead (the directory exists, or the user let it be made and it now
// does); 0: do not use the path. The current drive and directory are as
// they were.
int check_directory(Session& session, const char* path);

// Whether a path made of `directory`, a backslash and an 8.3 file name fits
// a working buffer. When it does not, the user is told so on the status
// line ("Path too long.  Directories may have at most %d characters. "):
// whatever would name a file in it must not be written or made, as a cut
// path would name another.
bool directory_fits(Session& session, std::string_view directory);

}  // namespace zuz
