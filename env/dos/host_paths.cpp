// DOS names of host folders, for the environment's own use.
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

// Translates a host folder into its DOS name by walking down from a mounted drive's root and
// looking up each component in the listing of the folder above it. dos_path_of() first makes the
// path canonical, because the walk compares plain text, and then joins the components behind the
// drive letter. Both write their results only on success.
bool dos_components_of(const std::string& host, int* drive, std::vector<std::string>* components) {
    // The first mount that holds the folder names it.
    for (int d = 0; d < max_drives; ++d) {
        const Drive& dr = drives[d];
        if (!dr.mounted || dr.image) continue;
        std::string root = dr.root == "/" ? "" : dr.root;
        // The added slash keeps "/srv/ab" from passing as a folder below "/srv/a".
        if (host != dr.root && host.rfind(root + "/", 0) != 0) continue;
        std::vector<std::string> comps;
        std::string at = dr.root;
        size_t pos = root.size();
        // pos stands on the slash before the next component.
        while (pos < host.size()) {
            size_t next = host.find('/', pos + 1);
            if (next == std::string::npos) next = host.size();
            std::string comp = host.substr(pos + 1, next - pos - 1);
            pos = next;
            if (comp.empty()) continue;
            bool found = false;
            if (auto list = folder_entries(at))
                for (size_t i = 0; i < list->size() && !found; ++i)
                    if (comp == list->host(i)) {
                        comps.push_back((*list)[i].dos);
                        found = true;
                    }
            if (!found) return false;
            at = at == "/" ? "/" + comp : at + "/" + comp;
        }
        *drive = d;
        *components = comps;
        return true;
    }
    return false;
}

bool dos_path_of(const std::string& host_path, std::string* out) {
    // Given a null buffer, realpath() allocates the result, which must be freed here; it fails for
    // a path that does not exist.
    char* real = realpath(host_path.c_str(), nullptr);
    if (!real) return false;
    std::string host = real;
    std::free(real);
    int d;
    std::vector<std::string> comps;
    if (!dos_components_of(host, &d, &comps)) return false;
    std::string dos = std::string(1, char('A' + d)) + ":\\";
    for (size_t i = 0; i < comps.size(); ++i) {
        if (i) dos += '\\';
        dos += comps[i];
    }
    if (dos.size() > max_path) return false;
    *out = dos;
    return true;
}

}  // namespace dos
