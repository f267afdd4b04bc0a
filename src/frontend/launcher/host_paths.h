// The few questions the launcher asks of host paths before the emulated PC
// exists (the logs' files, the drives' folders, the demo machine's folder),
// answered with plain POSIX calls: the standard library's file system part
// brings its streams and locales into every run.
#pragma once

#include <string>
#include <vector>

namespace zuz::frontend {

bool path_exists(const std::string& path);
// Whether path names a folder, or a link to one.
bool is_folder(const std::string& path);
// Whether two paths name one existing file.
bool same_file(const std::string& a, const std::string& b);
// The names between the slashes of a path, empty ones left out.
std::vector<std::string> path_parts(const std::string& path);
// The absolute path of a place that may not exist yet: the part of it that
// exists with its links resolved, the rest with "." and ".." taken out.
std::string canonical_place(const std::string& path);
// Removes a folder the launcher made and everything in it; links are
// removed, never followed.
void remove_tree(const std::string& path);

}  // namespace zuz::frontend
