// DOS paths of host folders, for the environment's own use.
#include <cstdlib>
#include <string>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

bool dos_path_of(const std::string& host_path, std::string* out) {
    char* real = realpath(host_path.c_str(), nullptr);
    if (!real) return false;
    std::string host = real;
    std::free(real);
    // The deepest mount that holds the folder names it.
    int best = -1;
    size_t best_len = 0;
    for (int d = 0; d < max_drives; ++d) {
        const Drive& dr = drives[d];
        if (!dr.mounted) continue;
        std::string root = dr.root == "/" ? "" : dr.root;
        if (host != dr.root && host.rfind(root + "/", 0) != 0) continue;
        if (best < 0 || dr.root.size() > best_len) {
            best = d;
            best_len = dr.root.size();
        }
    }
    if (best < 0) return false;
    const Drive& dr = drives[best];
    std::string dos = std::string(1, char('A' + best)) + ":\\";
    std::string at = dr.root;
    size_t pos = dr.root == "/" ? 0 : dr.root.size();
    bool first = true;
    while (pos < host.size()) {
        size_t next = host.find('/', pos + 1);
        if (next == std::string::npos) next = host.size();
        std::string comp = host.substr(pos + 1, next - pos - 1);
        pos = next;
        if (comp.empty()) continue;
        bool found = false;
        if (auto list = folder_entries(at))
            for (const FolderEntry& e : *list)
                if (e.host == comp) {
                    if (!first) dos += '\\';
                    dos += e.dos;
                    first = false;
                    found = true;
                    break;
                }
        if (!found) return false;
        at = at == "/" ? "/" + comp : at + "/" + comp;
    }
    if (dos.size() > max_path) return false;
    *out = dos;
    return true;
}

}  // namespace dos
