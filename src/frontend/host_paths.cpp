/*
 * Answers questions about host paths from what stat reports, so links are followed and a failed
 * stat, as for a dangling link, counts as no. Removal works the other way and takes links
 * themselves.
 */
#include "frontend/host_paths.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuz::frontend {

bool path_exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool is_folder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

namespace {

extern "C" int remove_entry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    // Any other value would end nftw's walk, so a failed removal does not stop the rest.
    return 0;
}

}  // namespace

// FTW_DEPTH hands over a folder after its contents, when rmdir can succeed.
void remove_tree(const std::string& path) { ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace zuz::frontend
