// The alias store: every alias given, per folder, in an SQLite database in
// the per-user data folder, so that an alias names the same host file in
// every run and in every desktop running at the same time.
//
// A folder's aliases are decided inside one write transaction (BEGIN
// IMMEDIATE), so two desktops never give one alias to two names; the
// rollback journal keeps the store whole through a crash.  Rows are never
// dropped: a remembered alias stays with its host name even while that
// name is gone.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "dos/internal.h"
#include "host/options.h"

namespace dos {

namespace {

sqlite3* db = nullptr;
sqlite3_stmt* select_folder = nullptr;
sqlite3_stmt* insert_alias = nullptr;
std::string store_file;
constexpr int busy_ms = 5000;  // another desktop's change takes milliseconds

void give_up(const char* why) {
    host::log("the alias store %s cannot be used (%s); aliases hold for this run only", store_file.c_str(),
              why);
    alias_store_stop();
}

bool run(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace

void alias_store_start(const std::string& data_dir) {
    alias_store_stop();
    if (data_dir.empty()) return;
    for (size_t slash = data_dir.find('/', 1); slash != std::string::npos;
         slash = data_dir.find('/', slash + 1))
        mkdir(data_dir.substr(0, slash).c_str(), 0700);
    mkdir(data_dir.c_str(), 0700);
    store_file = data_dir + "/.aliases.db";
    // A FIFO or device in its place would hang or feed the reads.
    struct stat st;
    if (lstat(store_file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return give_up("not a regular file");
    if (sqlite3_open_v2(store_file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK)
        return give_up(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_busy_timeout(db, busy_ms);
    if (!run("PRAGMA journal_mode=DELETE") ||
        !run("CREATE TABLE IF NOT EXISTS aliases(folder BLOB NOT NULL, host BLOB NOT NULL, dos TEXT NOT NULL,"
             " PRIMARY KEY(folder, host), UNIQUE(folder, dos)) WITHOUT ROWID") ||
        sqlite3_prepare_v2(db, "SELECT host, dos FROM aliases WHERE folder = ?1", -1, &select_folder,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO aliases(folder, host, dos) VALUES(?1, ?2, ?3)", -1,
                           &insert_alias, nullptr) != SQLITE_OK)
        return give_up(sqlite3_errmsg(db));
}

void alias_store_stop() {
    sqlite3_finalize(select_folder);
    sqlite3_finalize(insert_alias);
    select_folder = insert_alias = nullptr;
    if (db) sqlite3_close(db);
    db = nullptr;
}

bool alias_store_begin(const std::string& folder, std::unordered_map<std::string, std::string>* remembered) {
    remembered->clear();
    if (!db) return false;
    if (!run("BEGIN IMMEDIATE")) {
        host::log("the alias store %s is busy (%s); new aliases of %s hold for this run only",
                  store_file.c_str(), sqlite3_errmsg(db), folder.c_str());
        return false;
    }
    sqlite3_bind_blob(select_folder, 1, folder.data(), int(folder.size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(select_folder)) == SQLITE_ROW) {
        auto* h = static_cast<const char*>(sqlite3_column_blob(select_folder, 0));
        auto* a = reinterpret_cast<const char*>(sqlite3_column_text(select_folder, 1));
        int hn = sqlite3_column_bytes(select_folder, 0);
        if (h && a && hn > 0 && std::strlen(a) <= 12) (*remembered)[std::string(h, size_t(hn))] = a;
    }
    sqlite3_reset(select_folder);
    if (rc != SQLITE_DONE) {
        run("ROLLBACK");
        remembered->clear();
        give_up(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

void alias_store_commit(const std::string& folder,
                        const std::vector<std::pair<std::string, std::string>>& given) {
    if (!db) return;
    bool good = true;
    for (const auto& [host, alias] : given) {
        sqlite3_bind_blob(insert_alias, 1, folder.data(), int(folder.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert_alias, 2, host.data(), int(host.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert_alias, 3, alias.data(), int(alias.size()), SQLITE_STATIC);
        good = sqlite3_step(insert_alias) == SQLITE_DONE && good;
        sqlite3_reset(insert_alias);
    }
    if (good && run("COMMIT")) return;
    std::string why = sqlite3_errmsg(db);
    run("ROLLBACK");
    host::log("the alias store %s could not record the aliases of %s (%s)", store_file.c_str(),
              folder.c_str(), why.c_str());
}

}  // namespace dos
