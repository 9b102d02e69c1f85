// Protected files and folders: error 86, ";password" parts, the default
// password, the store of hashes.
#include "fixture.h"

namespace {

// 4303h: the password comes from the transfer address, blank-padded.
TrapRegs set_password(const char* path, uint16_t level, const char* password) {
    char pw[9];
    snprintf(pw, sizeof pw, "%-8s", password);
    uint8_t dta[128];
    std::memcpy(dta, pw, 8);
    DosTest::call(0x1A00, dta);
    uint16_t mode = level ? uint16_t(level + level * 16 + level * 256 + 0x8000) : 0;
    return DosTest::call(0x4303, path, mode);
}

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
    EXPECT_EQ(open("C:\\SECRET.TXT", 1), -86);
    EXPECT_EQ(open("C:\\SECRET.TXT;LION", 2), -86);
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
    r.ds_dx = const_cast<char*>("C:\\SECRET.TXT;TIGER");
    r.es_di = const_cast<char*>("C:\\HIDDEN.TXT");
    trap_21(&r);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(open("C:\\HIDDEN.TXT", 1), -86);

    // A new run reads the store again.
    dos::stop();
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
    EXPECT_TRUE(list("C:\\VAULT\\*.*", 0, &code).empty());
    EXPECT_EQ(code, 86);
    EXPECT_EQ(open("C:\\VAULT\\GOLD.TXT"), -86);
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

TEST_F(PasswordsTest, ASuccessfulVerificationIsRememberedForTheRun) {
    folder("c/vault");
    for (int i = 0; i < 100; ++i) write("c/vault/f" + std::to_string(i));
    ASSERT_FALSE(set_password("C:\\VAULT", 13, "key").carry);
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
    EXPECT_EQ(dos::password_checks() - before, 2u);
    dos::stop();
    start();
    before = dos::password_checks();
    for (int i = 0; i < 10; ++i) close(open(("C:\\VAULT;KEY\\F" + std::to_string(i)).c_str()));
    EXPECT_EQ(dos::password_checks() - before, 1u);
}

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
    size_t hash = store.rfind("$argon2", line);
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
