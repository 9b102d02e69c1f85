// Sizes, dates, times and the text of lines as the panels show them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/desktop.h"
#include "platform/dos.h"
#include "windows/display.h"
#include "windows/records.h"

namespace {

class Texts : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&country_info, 0, sizeof country_info);
        country_info.thousands[0] = ',';
        country_info.date_separator[0] = '-';
        country_info.time_separator[0] = ':';
        const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (int i = 0; i < 12; ++i) std::strcpy(month_names[i], months[i]);
        std::strcpy(am_text, "am");
        std::strcpy(pm_text, "pm");
        std::memset(window_pool, 0, sizeof window_pool);
    }
};

static uint16_t date_of(int year, int month, int day) { return uint16_t(((year - 1980) << 9) | (month << 5) | day); }
static uint16_t time_of(int h, int m) { return uint16_t((h << 11) | (m << 5)); }

TEST_F(Texts, SizesGetSeparators) {
    EXPECT_STREQ(format_size(0), "0");
    EXPECT_STREQ(format_size(999), "999");
    EXPECT_STREQ(format_size(1234567), "1,234,567");
    // Sizes from 2 GiB on stay positive.
    EXPECT_STREQ(format_size(3000000000u), "3,000,000,000");
}

TEST_F(Texts, DatesInTheThreeFormats) {
    uint16_t d = date_of(1994, 3, 7);
    country_info.date_format = 0;
    EXPECT_STREQ(format_date(d), "Mar-07-94");
    country_info.date_format = 1;
    EXPECT_STREQ(format_date(d), "07-Mar-94");
    country_info.date_format = 2;
    EXPECT_STREQ(format_date(d), "94-Mar-07");
    // From 2000 on the year field has three digits.
    country_info.date_format = 0;
    EXPECT_STREQ(format_date(date_of(2003, 12, 31)), "Dec-31-103");
    // A damaged month never reads outside the month names.
    EXPECT_STREQ(format_date(uint16_t((14 << 9) | (13 << 5) | 1)), "\?\?\?-01-94");
}

TEST_F(Texts, TwelveAndTwentyFourHourClock) {
    country_info.time_format = 0;
    EXPECT_STREQ(format_time(time_of(0, 5)), "12:05 am");
    EXPECT_STREQ(format_time(time_of(12, 30)), "12:30 pm");
    EXPECT_STREQ(format_time(time_of(23, 59)), "11:59 pm");
    country_info.time_format = 1;
    EXPECT_STREQ(format_time(time_of(0, 5)), "00:05   ");
}

TEST_F(Texts, FullLineColumnsAndPairHalf) {
    country_info.time_format = 0;
    FileEntry e;
    std::memset(&e, 0, sizeof e);
    std::strcpy(e.name, "REPORT.TXT");
    e.size = 1234;
    e.date = date_of(1994, 3, 7);
    e.time = time_of(9, 15);
    e.attributes = attr_archive;
    char line[256];
    int n = format_line(&e, line);
    std::string s(line, size_t(n));
    EXPECT_EQ(s.substr(4, 9), "REPORT   ");
    EXPECT_EQ(s.substr(14, 3), "TXT");
    EXPECT_EQ(s.substr(17, 11), "      1,234");
    EXPECT_EQ(s.substr(30, 9), "Mar-07-94");
    EXPECT_EQ(s.substr(41, 8), "09:15 am");
    EXPECT_EQ(s.substr(52, 4), "wa--");

    // In the directory half of a pair the line stops after the date.
    window_pool[0].handle = 1;
    window_pool[0].kind = kind_dir_half;
    e.window_ref = 1;
    n = format_line(&e, line);
    EXPECT_EQ(std::string(line, size_t(n)).size(), 40u);
}

}  // namespace
