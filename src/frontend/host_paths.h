// The few questions the launcher asks of host paths before the emulated PC
// exists (the logs' files, the drives' folders, the demo machine's folder),
// answered with plain POSIX calls: the standard library's file system part
// brings its streams and locales into every run.
#pragma once

#include <string>

namespace zuz::frontend {

bool path_exists(const std::string& path);
// Whether path names a folder, or a link to one.
bool is_folder(const std::string& path);
// Whether two paths name one existing file.
bool same_file(const std::string& a, const std::string& b);
// Removes a folder the launcher made and everything in it; links are
// removed, never followed.
void remove_tree(const std::string& path);

}  // namespace zuz::frontend
