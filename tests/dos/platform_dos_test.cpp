// The program's DOS layer over the stand-in: password retries with a hook
// answering the prompts, the folder walk, paths at the length limit, and
// the wrappers whose results the program computes.
#include <climits>

#include "fixture.h"
#include "platform/dos.h"
#include "platform/ems.h"

namespace {

// Drives the DOS wrappers end to end and checks their return values, the registers left in
// dos_regs, and the prompts they raised. The fixture replaces the two password hooks with fakes
// that log the path they were given and then either append a fixed password or refuse. Logs and
// the cancel switch are globals, so SetUp resets them, and TearDown puts the real hooks back.
// Tests that change opts for drives, DBCS ranges or expanded memory stop DOS first and start it
// again afterwards.
std::vector<std::string> folder_prompts, file_prompts;
bool cancel = false;

// Edits the caller's path in place. Each strncat bound is the room left less the terminator, so a
// long path is cut short instead of overrunning dos_path_size. The result 1 means a password was
// supplied, where a cancelled prompt gives 0.
int append(char* path, const char* pw) {
    password_hooks.strip_password(path);
    std::strncat(path, ";", dos_path_size - strlen(path) - 1);
    std::strncat(path, pw, dos_path_size - strlen(path) - 1);
    return 1;
}
int ask_folder(char* path, int) {
    folder_prompts.emplace_back(path);
    return cancel ? 0 : append(path, "PW");
}
int ask_file(char* path, int) {
    file_prompts.emplace_back(path);
    return cancel ? 0 : append(path, "FILEPW");
}

class PlatformDosTest : public DosTest {
protected:
    // Initialised when the fixture is constructed, before SetUp installs the fakes, so both copies
    // hold the hooks to restore.
    PasswordHooks saved = password_hooks;
    FolderHooks saved_folder_hooks = folder_hooks;
    void SetUp() override {
        DosTest::SetUp();
        password_hooks.ask_folder_password = ask_folder;
        password_hooks.ask_file_password = ask_file;
        folder_prompts.clear();
        file_prompts.clear();
        cancel = false;
        folder("c/a");
        folder("c/a/secret");
        folder("c/a/secret/sub");
        write("c/a/secret/sub/file.txt", "inside");
        write("c/a/plain.txt");
    }
    void TearDown() override {
        password_hooks = saved;
        folder_hooks = saved_folder_hooks;
        DosTest::TearDown();
    }
    // Puts a password on a path by way of the transfer area: the name is padded with spaces to
    // eight characters and the ninth byte takes the terminator. The transfer address still points
    // at this local array on return, so a test that expects search results must set its own
    // afterwards.
    void protect(const char* path, int level, const char* pw) {
        uint8_t dta[128];
        snprintf(reinterpret_cast<char*>(dta), 9, "%-8s", pw);
        set_transfer_address(dta);
        // The level is repeated in three hex digits below the top bit: 13 gives 0x8DDD, 1 gives
        // 0x8111.
        file_attributes(path, 3, uint16_t(level + level * 16 + level * 256 + 0x8000));
        ASSERT_EQ(dos_regs.carry, 0) << path;
    }
};

}  // namespace

TEST_F(PlatformDosTest, UnprotectedPathNeedsNoPrompt) {
    unsigned long before = dos::call_count();
    uint16_t h = open_file("C:\\A\\PLAIN.TXT", 0);
    ASSERT_EQ(dos_regs.carry, 0);
    // Counted before close_file adds its own call. One call means the open succeeded directly,
    // with no walk over the folders.
    EXPECT_EQ(dos::call_count() - before, 1u);
    close_file(h);
    EXPECT_TRUE(folder_prompts.empty());
    EXPECT_TRUE(file_prompts.empty());
}

TEST_F(PlatformDosTest, ProtectedFolderInTheMiddleGetsItsPasswordAfterItsComponent) {
    protect("C:\\A\\SECRET", 13, "PW");
    uint16_t h = open_file("C:\\A\\SECRET\\SUB\\FILE.TXT", 0);
    ASSERT_EQ(dos_regs.carry, 0) << dos_regs.ax;
    close_file(h);
    // Neither the drive part nor the unprotected folder A was asked for.
    EXPECT_EQ(folder_prompts, (std::vector<std::string>{"C:\\A\\SECRET"}));
    EXPECT_TRUE(file_prompts.empty());

    // A protected file in it: the folder's password stays while the file's
    // is asked for.
    folder_prompts.clear();
    // The folder's password is written out here so that this setup call needs no prompt, and the
    // list just cleared records only the open below.
    protect("C:\\A\\SECRET;PW\\SUB\\FILE.TXT", 13, "FILEPW");
    h = open_file("C:\\A\\SECRET\\SUB\\FILE.TXT", 2);
    ASSERT_EQ(dos_regs.carry, 0) << dos_regs.ax;
    close_file(h);
    EXPECT_EQ(folder_prompts, (std::vector<std::string>{"C:\\A\\SECRET"}));
    EXPECT_EQ(file_prompts, (std::vector<std::string>{"C:\\A\\SECRET;PW\\SUB\\FILE.TXT"}));
}

TEST_F(PlatformDosTest, CancelledPromptLeavesError86) {
    protect("C:\\A\\SECRET", 13, "PW");
    // Both hooks now return 0 and leave the path as it was, so the wrappers must report the first
    // failure.
    cancel = true;
    open_file("C:\\A\\SECRET\\SUB\\FILE.TXT", 0);
    EXPECT_EQ(dos_regs.carry, 1);
    EXPECT_EQ(dos_regs.ax, 86);
    char path[dos_path_size] = "C:\\A\\SECRET\\*.*";
    EXPECT_EQ(find_first(path, 0x12), 0);
    EXPECT_EQ(dos_regs.ax, 86);
    EXPECT_EQ(remove_dir("C:\\A\\SECRET"), 0);
    EXPECT_EQ(dos_regs.ax, 86);
}

TEST_F(PlatformDosTest, SearchRetryPutsThePasswordBeforeTheMask) {
    protect("C:\\A\\SECRET", 13, "PW");
    uint8_t rec[search_record_size];
    set_transfer_address(rec);
    // A writable array, because the retry inserts the password into the caller's own buffer.
    char path[dos_path_size] = "C:\\A\\SECRET\\*.*";
    ASSERT_EQ(find_first(path, 0x12), 1);
    EXPECT_STREQ(path, "C:\\A\\SECRET;PW\\*.*");
    EXPECT_EQ(folder_prompts, (std::vector<std::string>{"C:\\A\\SECRET"}));
}

TEST_F(PlatformDosTest, RetriesOnTheCallersBufferAndWithoutWalk) {
    write("c/locked.txt");
    protect("C:\\LOCKED.TXT", 1, "FILEPW");
    char old_path[dos_path_size] = "C:\\LOCKED.TXT";
    rename_file(old_path, "C:\\MOVED.TXT");
    EXPECT_EQ(dos_regs.carry, 0) << dos_regs.ax;
    EXPECT_EQ(file_prompts.size(), 1u);
    // The password stays with the file through the rename, so deleting it under the new name
    // prompts a second time.
    delete_file("C:\\MOVED.TXT");
    EXPECT_EQ(dos_regs.carry, 0) << dos_regs.ax;
    EXPECT_EQ(file_prompts.size(), 2u);
    EXPECT_TRUE(folder_prompts.empty());
}

TEST_F(PlatformDosTest, PasswordThatWouldPassThe255ByteLimitFailsWithError3) {
    // A protected folder whose path leaves no room for ';' and a password.
    std::string rel = "c", dos_path = "C:";
    for (int i = 0; i < 26; ++i) {
        rel += "/abcdefgh";
        dos_path += "\\ABCDEFGH";
        folder(rel);
    }
    rel += "/abcd/locked";
    dos_path += "\\ABCD\\LOCKED";
    // Drops the seven characters of "/locked" to create the parent folder first.
    folder(rel.substr(0, rel.size() - 7));
    folder(rel);
    write(rel + "/f");
    // 2 for "C:", 26 times 9 for the long names, 5 for "\ABCD" and 7 for "\LOCKED" make 248.
    ASSERT_EQ(dos_path.size(), 248u);
    protect(dos_path.c_str(), 13, "PW");

    std::string file = dos_path + "\\F";
    open_file(file.c_str(), 0);
    EXPECT_EQ(dos_regs.carry, 1);
    EXPECT_EQ(dos_regs.ax, 3);
    char path[dos_path_size];
    std::snprintf(path, sizeof path, "%s\\*.*", dos_path.c_str());
    EXPECT_EQ(find_first(path, 0x10), 0);
    EXPECT_EQ(dos_regs.ax, 3);
    EXPECT_EQ(std::string(path), dos_path + "\\*.*");
    // No prompt appears although ";PW" would fit: room is needed for the longest password, and 248
    // + 1 + 8 is 257. The path given below, with its password, is only 253 long.
    EXPECT_TRUE(folder_prompts.empty());

    // With the password in the path it opens.
    std::string given = dos_path + ";PW\\F";
    uint16_t h = open_file(given.c_str(), 0);
    EXPECT_EQ(dos_regs.carry, 0);
    close_file(h);
}

std::vector<std::string> folders_told;

// Each hook clobbers the image, as a tree update's own DOS calls would.
void told_made(const char* path) {
    folders_told.push_back(std::string("+") + path);
    dos_regs.carry = 1;
    dos_regs.ax = 99;
}
void told_removed(const char* path) {
    folders_told.push_back(std::string("-") + path);
    dos_regs.carry = 1;
    dos_regs.ax = 99;
}

TEST_F(PlatformDosTest, FolderUpdatesKeepTheStatusOfTheDosCall) {
    folder_hooks = {told_made, told_removed};
    folders_told.clear();
    EXPECT_EQ(make_dir("C:\\NEWDIR"), 1);
    EXPECT_EQ(dos_regs.carry, 0);
    EXPECT_EQ(remove_dir("C:\\NEWDIR"), 1);
    EXPECT_EQ(dos_regs.carry, 0);
    // The folder exists from SetUp, so DOS refuses. The code must be 5, not the hook's 99, and the
    // list below shows that no hook ran.
    EXPECT_EQ(make_dir("C:\\A"), 0);
    EXPECT_EQ(dos_regs.ax, 5);
    // Without a drive letter the tree is not told.
    EXPECT_EQ(make_dir("NOLETTER"), 1);
    EXPECT_EQ(dos_regs.carry, 0);
    EXPECT_EQ(folders_told, (std::vector<std::string>{"+C:\\NEWDIR", "-C:\\NEWDIR"}));
}

TEST_F(PlatformDosTest, DrivesLabelsAndFreeSpace) {
    dos::stop();
    host::DriveOption e;
    e.letter = 'E';
    e.host_path = root;
    e.kind = host::DriveOption::remote;
    opts.drives.push_back(e);
    start();
    EXPECT_EQ(drive_kind(2), 1);
    EXPECT_EQ(drive_kind(3), 0);
    EXPECT_EQ(drive_kind(4), 2);
    EXPECT_EQ(drive_kind(1), 15);
    EXPECT_EQ(drive_kind(20), 15);
    char label[volume_label_size];
    // Drives count from 1 here, so 4 is D, while drive_kind above counts from 0 and its 4 is E.
    // The label comes padded to 11 characters.
    volume_label(4, label);
    EXPECT_STREQ(label, "BACKUP     ");
    volume_label(10, label);
    EXPECT_STREQ(label, "");
    uint32_t total = 0, free_bytes = 0;
    uint32_t cluster = free_space(3, &total, &free_bytes);
    EXPECT_GT(cluster, 0u);
    EXPECT_LE(free_bytes, total);
    EXPECT_EQ(free_space(17, &total, &free_bytes), 0u);
    // A missing drive also clears the total left by the previous call.
    EXPECT_EQ(total, 0u);
}

TEST_F(PlatformDosTest, StartUpReadsCountrySeparatorAndFullDbcsTable) {
    dos::stop();
    opts.dbcs = "81-82,83-84,85-86,87-88,89-8A,8B-8C,8D-8E,8F-90,91-92,93-94,95-96,97-98";
    start();
    // The fill shows that the zeros checked below were written, not left over. Twelve ranges take
    // bytes 0 to 23, and two zero bytes end the table.
    std::memset(&dbcs_ranges, 0xEE, sizeof dbcs_ranges);
    read_dos_settings();
    EXPECT_EQ(country_info.date_format, 1);
    EXPECT_EQ(country_info.thousands[0], '.');
    EXPECT_EQ(path_separator, '\\');
    EXPECT_EQ(dbcs_ranges.bytes[0], 0x81);
    EXPECT_EQ(dbcs_ranges.bytes[23], 0x98);
    EXPECT_EQ(dbcs_ranges.bytes[24], 0);
    EXPECT_EQ(dbcs_ranges.bytes[25], 0);
}

TEST_F(PlatformDosTest, MemoryWrappers) {
    EXPECT_EQ(largest_free_memory(), 600u * 1024);
    EXPECT_EQ(alloc_memory(-1), nullptr);
    // A failed request leaves the largest block in bx, in 16-byte paragraphs: 600 times 64 is
    // 38400.
    EXPECT_EQ(dos_regs.bx, 600 * 64);
    // 2 MB is 131072 paragraphs, which would be 0 in a 16-bit register.
    EXPECT_EQ(alloc_memory(2 * 1024 * 1024), nullptr);  // never truncated to a small block
    void* p = alloc_memory(33994);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 33994);
    // 33994 bytes round up to 2125 paragraphs, which is 34000 bytes.
    EXPECT_EQ(largest_free_memory(), 600u * 1024 - 34000);  // whole paragraphs
    free_memory(p);
    EXPECT_EQ(dos_regs.carry, 0);
    EXPECT_EQ(largest_free_memory(), 600u * 1024);
}

TEST_F(PlatformDosTest, ExpandedMemoryPoolAndTaskManager) {
    void* pool = nullptr;
    ASSERT_EQ(reserve_pool_pages(&pool), 1);
    ASSERT_NE(pool, nullptr);
    // Writes through all four 16 KB pages, so each must be mapped.
    std::memset(pool, 0x42, 4 * 16384);
    EXPECT_NE(pool_handle, 0);
    EXPECT_EQ(ems_total_pages(), 256);
    EXPECT_EQ(ems_device_ready(), 1);
    release_pool_pages();
    EXPECT_EQ(pool_handle, 0);
    opts.tasks = false;  // --no-tasks
    EXPECT_EQ(tm_installed(), 0);
    opts.tasks = true;
    EXPECT_EQ(tm_installed(), 1);

    dos::stop();
    // One page fewer than the pool's four, so the driver is there but the reservation fails.
    opts.ems_pages = 3;
    start();
    EXPECT_EQ(reserve_pool_pages(&pool), 0);
    dos::stop();
    opts.ems_pages = 0;
    start();
    EXPECT_EQ(ems_driver_present(), 0);
    EXPECT_EQ(ems_device_ready(), 0);
}
