// Protected files and folders: error 86, ";password" parts, the default
// password, the store of hashes.
#include <sys/stat.h>

#include <functional>

#include "fixture.h"

namespace {

// 4303h: the password comes from the transfer address, blank-padded.
TrapRegs set_password(const char* path, uint16_t level, const char* password) {
    // Eight characters and the closing zero: "key" becomes "key" and five blanks, and a longer
    // password is cut at eight.
    char pw[9];
    snprintf(pw, sizeof pw, "%-8s", password);
    uint8_t dta[128];
    std::memcpy(dta, pw, 8);
    DosTest::call(0x1A00, dta);
    // The level is repeated in three hex digits below the high bit: 5 gives 8555h and 13 gives
    // 8DDDh. Level 0 gives 0, which takes the protection away.
    uint16_t mode = level ? uint16_t(level + level * 16 + level * 256 + 0x8000) : 0;
    return DosTest::call(0x4303, path, mode);
}

// Returns the whole file byte for byte, or an empty string if it cannot be opened.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

using PasswordsTest = DosTest;

TEST_F(PasswordsTest, ProtectedFileNeedsItsPasswordForWhatItsLevelProtects) {
    write("c/secret.txt", "data");
    ASSERT_FALSE(set_password("C:\\SECRET.TXT", 5, "tiger").carry);
    EXPECT_EQ(call(0x4302, "C:\\SECRET.TXT").cx, 0x8555);
    int h = open("C:\\SECRET.TXT", 0);  // level 5: reading is free
    EXPECT_GT(h, 0);
    close(h);
    // Modes 1 and 2 ask for writing, which level 5 protects. The helper returns a failed call's
    // error as a negative number.
    EXPECT_EQ(open("C:\\SECRET.TXT", 1), -86);
    EXPECT_EQ(open("C:\\SECRET.TXT;LION", 2), -86);
    // The password was set in lower case and is given in both cases in this test, so case must not
    // matter.
    h = open("C:\\SECRET.TXT;tiger", 2);
    EXPECT_GT(h, 0);
    close(h);
    EXPECT_EQ(call(0x4100, "C:\\SECRET.TXT").ax, 86);

    // The default password opens it as well; eight blanks clear it.
    EXPECT_FALSE(call(0x4454, "TIGER   ").carry);
    h = open("C:\\SECRET.TXT", 1);
    EXPECT_GT(h, 0);
    close(h);
    call(0x4454, "        ");
    EXPECT_EQ(open("C:\\SECRET.TXT", 1), -86);

    // Only hashes reach the store, and the protection moves with a rename.
    std::string store = slurp(host("config/passwords"));
    EXPECT_EQ(store.find("TIGER"), std::string::npos);
    EXPECT_NE(store.find("$argon2"), std::string::npos);
    TrapRegs r{};
    r.ax = 0x5600;
    // The password goes with the old name only. The new name carries none and must still end up
    // protected.
    r.ds_dx = const_cast<char*>("C:\\SECRET.TXT;TIGER");
    r.es_di = const_cast<char*>("C:\\HIDDEN.TXT");
    trap_21(&r);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(open("C:\\HIDDEN.TXT", 1), -86);

    // A new run reads the store again.
    dos::stop();
    // Nothing remembered in memory outlives the restart, so the refusal that follows must come
    // from the store.
    start();
    EXPECT_EQ(open("C:\\HIDDEN.TXT", 1), -86);
    EXPECT_EQ(set_password("C:\\HIDDEN.TXT", 0, "").ax, 86);  // removing needs it too
    EXPECT_FALSE(set_password("C:\\HIDDEN.TXT;TIGER", 0, "").carry);
    EXPECT_EQ(call(0x4302, "C:\\HIDDEN.TXT").cx, 0);
    h = open("C:\\HIDDEN.TXT", 1);
    EXPECT_GT(h, 0);
    close(h);
}

TEST_F(PasswordsTest, ProtectedFolderGuardsEnteringAndListing) {
    folder("c/vault");
    write("c/vault/gold.txt");
    ASSERT_FALSE(set_password("C:\\VAULT", 13, "key").carry);
    EXPECT_EQ(call(0x3B00, "C:\\VAULT").ax, 86);
    uint16_t code = 0;
    // The list comes back empty and the reason arrives in the code, which tells a refused folder
    // from one without files.
    EXPECT_TRUE(list("C:\\VAULT\\*.*", 0, &code).empty());
    EXPECT_EQ(code, 86);
    EXPECT_EQ(open("C:\\VAULT\\GOLD.TXT"), -86);
    // The password follows the folder it belongs to, before the next backslash, and not the end of
    // the path.
    EXPECT_EQ(list("C:\\VAULT;KEY\\*.*", 0), (std::vector<std::string>{"GOLD.TXT"}));
    int h = open("C:\\VAULT;KEY\\GOLD.TXT");
    EXPECT_GT(h, 0);
    close(h);
    // Once entered, the folder's own names need no password.
    ASSERT_FALSE(call(0x3B00, "C:\\VAULT;KEY").carry);
    h = open("GOLD.TXT");
    EXPECT_GT(h, 0);
    close(h);
    EXPECT_EQ(list("*.*", 0), (std::vector<std::string>{"GOLD.TXT"}));
}

// Counts the password checks, as hashing for every open would make work in a protected folder
// slow.
TEST_F(PasswordsTest, ASuccessfulVerificationIsRememberedForTheRun) {
    folder("c/vault");
    for (int i = 0; i < 100; ++i) write("c/vault/f" + std::to_string(i));
    ASSERT_FALSE(set_password("C:\\VAULT", 13, "key").carry);
    // The count is taken after the password was set, so any check made while setting it is left
    // out.
    unsigned long before = dos::password_checks();
    for (int i = 0; i < 100; ++i) {
        std::string p = "C:\\VAULT;KEY\\F" + std::to_string(i);
        int h = open(p.c_str());
        ASSERT_GT(h, 0) << p;
        close(h);
    }
    // Setting the password remembered it already; a wrong one is checked
    // each time.
    EXPECT_EQ(dos::password_checks() - before, 0u);
    EXPECT_EQ(open("C:\\VAULT;LOCK\\F1"), -86);
    EXPECT_EQ(open("C:\\VAULT;LOCK\\F1"), -86);
    // The same wrong password was tried twice and counts twice, so a failure is not remembered.
    EXPECT_EQ(dos::password_checks() - before, 2u);
    dos::stop();
    start();
    before = dos::password_checks();
    for (int i = 0; i < 10; ++i) close(open(("C:\\VAULT;KEY\\F" + std::to_string(i)).c_str()));
    // The new run has forgotten the password: the first of the ten opens checks it and the other
    // nine rely on that.
    EXPECT_EQ(dos::password_checks() - before, 1u);
}

// One spoiled hash must lock its own file, even for the right password, and leave the other entry
// working.
TEST_F(PasswordsTest, DamagedStoreLocksRatherThanOpens) {
    write("c/a.txt");
    write("c/b.txt");
    ASSERT_FALSE(set_password("C:\\A.TXT", 13, "pw").carry);
    ASSERT_FALSE(set_password("C:\\B.TXT", 13, "pw").carry);
    dos::stop();
    // Spoil the hash of A's line.
    std::string store = slurp(host("config/passwords"));
    size_t line = store.find(host("c/a.txt"));
    ASSERT_NE(line, std::string::npos);
    // The host path stands after the hash in its line, so searching backwards from the path finds
    // the hash of A and not that of B.
    size_t hash = store.rfind("$argon2", line);
    // Both words have seven characters, so the rest of the store keeps its place.
    store.replace(hash, 7, "$broken");
    std::ofstream(host("config/passwords"), std::ios::binary | std::ios::trunc) << store;
    start();
    EXPECT_EQ(open("C:\\A.TXT;PW"), -86);
    int h = open("C:\\B.TXT;PW");
    EXPECT_GT(h, 0);
    close(h);

    // A store that cannot be read at all stops the start with a message.
    dos::stop();
    std::ofstream(host("config/passwords"), std::ios::binary | std::ios::trunc) << "garbage\n";
    std::string err;
    EXPECT_FALSE(dos::start(opts, &err));
    EXPECT_NE(err.find("password store"), std::string::npos);
}

// Protection belongs to the item and not to a path, so symbolic links, a hard link and a second
// drive must all ask for the password.
TEST_F(PasswordsTest, EverySecondNameOfAnItemIsProtectedAsTheItem) {
    folder("c/vault");
    write("c/vault/gold.txt", "gold");
    write("c/secret.txt", "secret");
    ASSERT_FALSE(set_password("C:\\VAULT", 13, "key").carry);
    ASSERT_FALSE(set_password("C:\\SECRET.TXT", 13, "tiger").carry);
    // The link targets are relative to the folder the links are in, so "vault" means c/vault.
    ASSERT_EQ(symlink("vault", host("c/alias").c_str()), 0);
    ASSERT_EQ(symlink("secret.txt", host("c/named.txt").c_str()), 0);
    ASSERT_EQ(::link(host("c/secret.txt").c_str(), host("c/hard.txt").c_str()), 0);
    // A second drive on the protected folder itself.
    opts.drives.push_back({'E', host("c/vault"), host::DriveOption::fixed, ""});
    dos::stop();
    start();
    for (const char* path : {"C:\\ALIAS\\GOLD.TXT", "C:\\NAMED.TXT", "C:\\HARD.TXT", "E:\\GOLD.TXT"})
        EXPECT_EQ(open(path), -86) << path;
    uint16_t code = 0;
    EXPECT_TRUE(list("E:\\*.*", 0, &code).empty());
    EXPECT_EQ(code, 86);
    EXPECT_EQ(call(0x3B00, "C:\\ALIAS").ax, 86);
    // 8DDDh is level 13 in all three digits, set through SECRET.TXT and read here through its hard
    // link.
    EXPECT_EQ(call(0x4302, "C:\\HARD.TXT").cx, 0x8DDD);

    // The item's own password opens it under every name.
    for (const char* path : {"C:\\ALIAS;KEY\\GOLD.TXT", "C:\\NAMED.TXT;TIGER", "C:\\HARD.TXT;TIGER"}) {
        int h = open(path);
        EXPECT_GT(h, 0) << path;
        close(h);
    }
    // The root of E: is the protected folder itself, so the path has no folder name to hang a
    // password on. The default password opens it instead.
    EXPECT_FALSE(call(0x4454, "KEY     ").carry);
    int h = open("E:\\GOLD.TXT");
    EXPECT_GT(h, 0);
    close(h);
    // The default password must be cleared, or the refusal expected on E: below would not come.
    call(0x4454, "        ");

    // Entering a protected folder by one name does not open it on another
    // drive; deleting a link leaves its target's protection alone.
    ASSERT_FALSE(call(0x3B00, "C:\\VAULT;KEY").carry);
    EXPECT_EQ(open("GOLD.TXT") > 0, true);
    EXPECT_EQ(open("E:\\GOLD.TXT"), -86);
    // Deleting the link asks for the target's password, though only the link goes: SECRET.TXT is
    // still there afterwards with its level.
    EXPECT_EQ(call(0x4100, "C:\\NAMED.TXT").ax, 86);
    EXPECT_FALSE(call(0x4100, "C:\\NAMED.TXT;TIGER").carry);
    EXPECT_EQ(call(0x4302, "C:\\SECRET.TXT").cx, 0x8DDD);
}

TEST_F(PasswordsTest, AStoreThatCannotBeReadStopsTheStartAndStaysAsItIs) {
    std::string store = host("config/passwords");
    // Each case puts something unusable in the store's place and names the words the error message
    // must contain. The huge one begins with a proper first line, so its size is what gets it
    // refused.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(store); }, "not a regular file"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(store.c_str(), 0600), 0); }, "not a regular file"},
        {"a link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", store.c_str()), 0); },
         "not a regular file"},
        {"a dangling link", [&] { ASSERT_EQ(symlink("gone", store.c_str()), 0); }, "cannot be read"},
        {"huge", [&] { std::ofstream(store) << "tolbern-passwords 1\n"
                                            << std::string(5 << 20, '\n'); },
         "larger than"},
    };
    // The file exists, so the failure to protect it below is not down to a missing file.
    write("c/a.txt");
    folder("config");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dos::stop();
        // Clears away what the case before left, which may be a folder. A link is removed itself
        // and its target is not touched.
        std::filesystem::remove_all(store);
        c.make();
        std::string err;
        EXPECT_FALSE(dos::start(opts, &err));
        EXPECT_EQ(dos::start_failure_status(), 1);
        EXPECT_NE(err.find(store), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        struct stat before, after;
        // lstat looks at the link and not at its target, so it also works for the dangling one.
        ASSERT_EQ(lstat(store.c_str(), &before), 0);
        // Nothing started, so nothing can rewrite the store.
        EXPECT_TRUE(set_password("C:\\A.TXT", 13, "pw").carry);
        ASSERT_EQ(lstat(store.c_str(), &after), 0);
        // A new inode would show that the item was replaced, and a new mode that its type or
        // rights had changed.
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_mode, after.st_mode);
    }
    std::filesystem::remove_all(store);
}

// Raises the cost written in one stored hash and expects the start to refuse it, with a message
// that names the file, the line and the reason.
TEST_F(PasswordsTest, AHashCostlierThanTheDesktopsOwnIsRefusedWithItsLine) {
    write("c/a.txt");
    write("c/b.txt");
    ASSERT_FALSE(set_password("C:\\A.TXT", 13, "pw").carry);
    ASSERT_FALSE(set_password("C:\\B.TXT", 13, "pw").carry);
    dos::stop();
    std::string store = slurp(host("config/passwords"));
    size_t second = store.find('\n', store.find('\n') + 1) + 1;  // line 3
    size_t m = store.find("$m=", second), p = store.find(",p=", second);
    ASSERT_NE(p, std::string::npos);
    // Replaces the memory and time costs and keeps what follows from ",p=" on. Argon2 counts
    // memory in KiB, so 2097152 asks for 2 GiB.
    store.replace(m, p - m, "$m=2097152,t=4");
    std::ofstream(host("config/passwords"), std::ios::binary | std::ios::trunc) << store;
    std::string err;
    EXPECT_FALSE(dos::start(opts, &err));
    EXPECT_NE(err.find(host("config/passwords")), std::string::npos) << err;
    EXPECT_NE(err.find("line 3"), std::string::npos) << err;
    EXPECT_NE(err.find("costs more"), std::string::npos) << err;
}
