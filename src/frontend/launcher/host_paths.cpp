/*
 * Answers questions about host paths with stat and realpath, and removes folder trees. Failures
 * are not told apart: a stat that fails for whatever reason counts as no such path, and the
 * removal reports nothing.
 */
#include "frontend/launcher/host_paths.h"

#include <cstdlib>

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

std::vector<std::string> path_parts(const std::string& path)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Shortens the path part by part until realpath accepts what is left, then applies the remaining
// names as text. With /srv existing as a plain folder and /srv/new not, /srv/new/../x resolves
// /srv, adds new, drops it again for the .. and ends as /srv/x.
std::string canonical_place(const std::string& path)
{
    std::string absolute = path;
    if (path.empty() || path.front() != '/') {
        char* const here = ::getcwd(nullptr, 0);
        absolute = std::string(here != nullptr ? here : "") + "/" + path;
        std::free(here);
    }
    const std::vector<std::string> parts = path_parts(absolute);
    // The longest leading part that exists, resolved; then the rest.
    for (std::size_t existing = parts.size();; --existing) {
        std::string prefix;
        for (std::size_t i = 0; i < existing; ++i)
            prefix += "/" + parts[i];
        char* const resolved = ::realpath(prefix.empty() ? "/" : prefix.c_str(), nullptr);
        // At zero parts the loop must end, so a failure there falls back to the root.
        if (resolved == nullptr && existing > 0)
            continue;
        std::vector<std::string> result = path_parts(resolved != nullptr ? resolved : "/");
        std::free(resolved);
        for (std::size_t i = existing; i < parts.size(); ++i) {
            if (parts[i] == "..") {
                if (!result.empty())
                    result.pop_back();
            } else if (parts[i] != ".") {
                result.push_back(parts[i]);
            }
        }
        std::string place;
        for (const std::string& part : result)
            place += "/" + part;
        return place.empty() ? "/" : place;
    }
}

namespace {

// Returning 0 even after a failed removal keeps the walk going, as any other value would stop it.
extern "C" int remove_entry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

}  // namespace

// FTW_DEPTH brings a folder after its contents, so that rmdir finds it empty.
void remove_tree(const std::string& path) { ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace zuz::frontend
