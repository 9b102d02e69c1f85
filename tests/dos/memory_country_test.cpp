// Memory budget, country formats, switch character and double-byte ranges.
#include "fixture.h"

using MemoryCountryTest = DosTest;

// The budget of 100 KB is 100 * 1024 / 16 = 6400 paragraphs. The test uses it up to the last
// paragraph, then frees one block and checks that exactly that much returns.
TEST_F(MemoryCountryTest, MemoryBudgetRunsOut) {
    dos::stop();
    opts.dos_memory_kb = 100;  // 6400 paragraphs
    start();
    // FFFFh paragraphs cannot fit the budget, so the call fails with error 8 and BX tells the
    // largest size that would.
    TrapRegs r = call(0x4800, nullptr, 0, 0xFFFF);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, 6400);

    TrapRegs a = call(0x4800, nullptr, 0, 5440);  // 87,040 bytes
    ASSERT_FALSE(a.carry);
    ASSERT_NE(a.es_bx, nullptr);
    std::memset(a.es_bx, 0x5A, 87040);
    // 6400 - 5440 leaves 960, so 961 is one paragraph too many and 960 is the exact fit.
    r = call(0x4800, nullptr, 0, 961);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, 960);
    r = call(0x4800, nullptr, 0, 960);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(call(0x4800, nullptr, 0, 0xFFFF).bx, 0);

    TrapRegs f{};
    f.ax = 0x4900;
    f.es_bx = a.es_bx;
    trap_21(&f);
    EXPECT_FALSE(f.carry);
    trap_21(&f);  // twice: no longer a block
    EXPECT_TRUE(f.carry);
    EXPECT_EQ(f.ax, 9);
    // The block of 960 is still held, so only the freed 5440 are on offer.
    EXPECT_EQ(call(0x4800, nullptr, 0, 0xFFFF).bx, 5440);
}

TEST_F(MemoryCountryTest, CountryFormats) {
    struct Case {
        int country;
        uint16_t date_format;
        char thousands, date_sep, time_sep;
        uint8_t time_24;
    } cases[] = {
        {1, 0, ',', '-', ':', 0},  {44, 1, ',', '/', ':', 1}, {49, 1, '.', '.', ':', 1},
        {46, 2, ' ', '-', '.', 1}, {81, 2, ',', '-', ':', 1},
    };
    for (const auto& c : cases) {
        // Options are read at the start, so each country needs a new run.
        dos::stop();
        opts.country = c.country;
        start();
        uint8_t info[34];
        // The filler keeps a field the call never wrote from passing as zero, which is the date
        // format expected for country 1.
        std::memset(info, 0xEE, sizeof info);
        TrapRegs r = call(0x3800, info);
        ASSERT_FALSE(r.carry);
        EXPECT_EQ(r.bx, c.country);
        EXPECT_EQ(info[0] | info[1] << 8, c.date_format) << c.country;
        EXPECT_EQ(info[7], uint8_t(c.thousands)) << c.country;
        EXPECT_EQ(info[11], uint8_t(c.date_sep)) << c.country;
        EXPECT_EQ(info[13], uint8_t(c.time_sep)) << c.country;
        EXPECT_EQ(info[17] & 1, c.time_24) << c.country;
    }
    dos::stop();
    opts.country = 999;
    std::string err;
    EXPECT_FALSE(dos::start(opts, &err));
    EXPECT_NE(err.find("999"), std::string::npos);
}

TEST_F(MemoryCountryTest, SwitchCharacterAndDoubleByteRanges) {
    EXPECT_EQ(call(0x3700).dx & 0xFF, '/');
    // Fetches the table through the pointer that follows the id byte. The table's length word does
    // not count itself: a length of 2 gives 4 bytes in all.
    auto table = [] {
        uint8_t info[1 + sizeof(void*)] = {};
        TrapRegs r{};
        r.ax = 0x6507;
        r.bx = r.dx = 0xFFFF;
        r.cx = sizeof info;
        r.es_di = info;
        trap_21(&r);
        EXPECT_FALSE(r.carry);
        EXPECT_EQ(info[0], 7);
        const uint8_t* t;
        // The pointer starts at offset 1, unaligned, so it is copied out.
        std::memcpy(&t, info + 1, sizeof t);
        return std::vector<uint8_t>(t, t + 2 + (t[0] | t[1] << 8));
    };
    EXPECT_EQ(table(), (std::vector<uint8_t>{2, 0, 0, 0}));
    dos::stop();
    opts.dbcs = "81-9F,E0-FC";
    start();
    // Two ranges of two bytes and the closing pair of zeros make the length 6.
    EXPECT_EQ(table(), (std::vector<uint8_t>{6, 0, 0x81, 0x9F, 0xE0, 0xFC, 0, 0}));
    dos::stop();
    // The comma at the end leaves an empty range, which must stop the start.
    opts.dbcs = "81-9F,";
    std::string err;
    EXPECT_FALSE(dos::start(opts, &err));
    EXPECT_FALSE(err.empty());
}
