// The check of a directory that the user typed, or that a file is about to
// be written into, with the creation of missing levels on request.
#pragma once

namespace zuz {

struct Session;

// 1: go ahead (the directory exists, or the user let it be made and it now
// does); 0: do not use the path. The current drive and directory are as
// they were.
int check_directory(Session& session, const char* path);

}  // namespace zuz
