// Country data: 38h country information, 37h switch character, 6507h
// double-byte lead-byte ranges.
//
// The country comes from --country N or from the host's locale (its date
// and time formats and thousands separator over the nearest country's
// row).  The double-byte table is empty unless --dbcs gives ranges.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "dos/internal.h"
#include "host/options.h"

namespace dos {

namespace {

struct Country {
    uint16_t code;
    const char* iso;       // territory of a host locale
    uint16_t date_format;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
    const char* currency;
    char thousands, decimal, date_sep, time_sep;
    uint8_t currency_format, digits, time_24;
    char list_sep;
};

// The first row is also the fallback when the host's locale names no territory listed here.
const Country countries[] = {
    {1, "US", 0, "$", ',', '.', '-', ':', 0, 2, 0, ','},
    {31, "NL", 1, "f", '.', ',', '-', ':', 0, 2, 1, ';'},
    {32, "BE", 1, "F", '.', ',', '/', ':', 0, 2, 1, ';'},
    {33, "FR", 1, "F", ' ', ',', '/', ':', 3, 2, 1, ';'},
    {34, "ES", 1, "Pts", '.', ',', '/', ':', 0, 0, 1, ';'},
    {39, "IT", 1, "L.", '.', ',', '/', '.', 0, 0, 1, ';'},
    {41, "CH", 1, "Fr", '\'', '.', '.', '.', 0, 2, 1, ';'},
    {44, "GB", 1, "\x9C", ',', '.', '/', ':', 0, 2, 1, ','},
    {45, "DK", 1, "kr", '.', ',', '-', '.', 2, 2, 1, ';'},
    {46, "SE", 2, "Kr", ' ', ',', '-', '.', 3, 2, 1, ';'},
    {47, "NO", 1, "Kr", '.', ',', '.', ':', 2, 2, 1, ';'},
    {49, "DE", 1, "DM", '.', ',', '.', ':', 0, 2, 1, ';'},
    {61, "AU", 1, "$", ',', '.', '/', ':', 0, 2, 1, ','},
    {81, "JP", 2, "\xBE", ',', '.', '-', ':', 0, 0, 1, ','},
    {358, "FI", 1, "mk", ' ', ',', '.', '.', 3, 2, 1, ';'},
};

// A copy, not a pointer into the table, because from_locale() changes single fields of its row.
Country current = countries[0];
uint8_t switch_char = '/';

constexpr int max_dbcs_ranges = 12;
// dbcs() hands out the address of this table, so it has to stay in place with its layout intact.
uint8_t dbcs_table[2 + 2 * max_dbcs_ranges + 2];  // length word, pairs, zero pair
int dbcs_count = 0;

const Country* find_country(int code) {
    for (const Country& c : countries)
        if (c.code == code) return &c;
    return nullptr;
}

// The host locale's formats over the row of its territory.
Country from_locale() {
    Country c = countries[0];
    // A variable that is set but empty counts as unset, and the next one is tried.
    const char* name = getenv("LC_ALL");
    if (!name || !*name) name = getenv("LC_TIME");
    if (!name || !*name) name = getenv("LANG");
    if (name) {
        // "de_DE.UTF-8" leaves "DE" after the underscore and picks row 49; "C" has no underscore
        // and keeps the first row.
        const char* us = strchr(name, '_');
        if (us && us[1] && us[2])
            for (const Country& k : countries)
                if (strncmp(us + 1, k.iso, 2) == 0) c = k;
    }
    // A locale object of its own leaves the process's global locale alone. When it cannot be made,
    // the territory's row stands as it is.
    locale_t loc = newlocale(LC_ALL_MASK, "", nullptr);
    if (!loc) return c;
    const char* d = nl_langinfo_l(D_FMT, loc);
    // The order of %d, %m and %y/%Y gives the date format; the character
    // after the first field the separator.
    const char* pd = strstr(d, "%d");
    const char* pm = strstr(d, "%m");
    const char* py = strstr(d, "%y");
    if (!py) py = strstr(d, "%Y");
    if (pd && pm && py) {
        // "%d.%m.%Y" gives 1, "%m/%d/%Y" gives 0 and "%Y-%m-%d" gives 2. A format lacking one of
        // the three fields keeps the row's order and separator.
        c.date_format = py < pm ? 2 : pd < pm ? 1 : 0;
        const char* first = std::min(pd, std::min(pm, py));
        // Skips the two characters of the first field; a '%' there means the next field follows at
        // once, with no separator to take.
        if (first[2] && first[2] != '%') c.date_sep = first[2];
    }
    const char* t = nl_langinfo_l(T_FMT, loc);
    c.time_24 = (strstr(t, "%H") || strstr(t, "%T") || strstr(t, "%R")) ? 1 : 0;
    const char* ts = nl_langinfo_l(THOUSEP, loc);
    // The field holds one character, so a separator of several bytes or outside ASCII leaves the
    // row's own.
    if (ts && ts[0] && !ts[1] && uint8_t(ts[0]) < 0x80) c.thousands = ts[0];
    freelocale(loc);
    return c;
}

// Writes 34 bytes, so the caller's buffer must hold that many. The clearing also supplies the zero
// that ends each one-character string at 7, 9, 11, 13 and 22, and the one at 6 behind a currency
// of up to four bytes.
void fill_info(uint8_t* out, const Country& c) {
    std::memset(out, 0, 34);
    out[0] = uint8_t(c.date_format);
    std::strncpy(reinterpret_cast<char*>(out + 2), c.currency, 4);
    out[7] = uint8_t(c.thousands);
    out[9] = uint8_t(c.decimal);
    out[11] = uint8_t(c.date_sep);
    out[13] = uint8_t(c.time_sep);
    out[15] = c.currency_format;
    out[16] = c.digits;
    out[17] = c.time_24;
    out[22] = uint8_t(c.list_sep);
}

int hex(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    // Folds 'A'-'F' onto 'a'-'f'; digits have already been answered.
    ch = char(ch | 0x20);
    return ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
}

// "81-9F,E0-FC": up to twelve ranges of two hex digits each.
bool parse_dbcs(const std::string& s, std::string* error) {
    dbcs_count = 0;
    std::memset(dbcs_table, 0, sizeof dbcs_table);
    size_t i = 0;
    while (i < s.size()) {
        // The length test comes first, so the indexes after it stay inside the string. The last
        // test refuses a trailing comma, as in "81-9F,".
        if (i + 5 > s.size() || s[i + 2] != '-' || hex(s[i]) < 0 || hex(s[i + 1]) < 0 || hex(s[i + 3]) < 0 ||
            hex(s[i + 4]) < 0 || (i + 5 < s.size() && s[i + 5] != ',') || i + 6 == s.size()) {
            *error = "--dbcs: give ranges such as 81-9F,E0-FC";
            return false;
        }
        int lo = hex(s[i]) * 16 + hex(s[i + 1]), hi = hex(s[i + 3]) * 16 + hex(s[i + 4]);
        if (lo < 0x80 || hi < lo || dbcs_count == max_dbcs_ranges) {
            *error = "--dbcs: at most twelve ranges of lead bytes from 80 to FF";
            return false;
        }
        dbcs_table[2 + 2 * dbcs_count] = uint8_t(lo);
        dbcs_table[3 + 2 * dbcs_count] = uint8_t(hi);
        ++dbcs_count;
        // Five characters and the comma; after the last range this passes the end and stops the
        // loop.
        i += 6;
    }
    // "81-9F,E0-FC" gives 6: two pairs and the zero pair, which the clearing above left in place.
    // With no ranges it is 2.
    uint16_t n = uint16_t(2 * dbcs_count + 2);  // the pairs and their zero pair
    dbcs_table[0] = uint8_t(n);
    dbcs_table[1] = uint8_t(n >> 8);
    return true;
}

void country_info(TrapRegs* r) {
    int al = r->ax & 0xFF;
    // Codes that do not fit in AL come in BX: 358 needs AL=FFh and BX=358. Code 0, from either
    // register, means the current country.
    int code = al == 0xFF ? r->bx : al;
    if (r->dx == 0xFFFF) return fail(r, dos_invalid_function);  // setting the country
    const Country* c = code == 0 ? &current : find_country(code);
    if (!c) return fail(r, dos_file_not_found);
    if (!r->ds_dx) return fail(r, dos_access_denied);
    fill_info(static_cast<uint8_t*>(r->ds_dx), *c);
    r->bx = c->code;
    r->ax = c->code;
    ok(r);
}

void dbcs(TrapRegs* r) {
    if ((r->ax & 0xFF) != 0x07) return fail(r, dos_invalid_function);
    // The id byte and a host pointer, 9 bytes where pointers take 8. CX must offer at least this
    // and returns the count written.
    constexpr uint16_t need = 1 + sizeof(void*);
    if (r->cx < need) return fail(r, dos_invalid_function);
    if (!r->es_di) return fail(r, dos_access_denied);
    auto* out = static_cast<uint8_t*>(r->es_di);
    out[0] = 7;
    const void* table = dbcs_table;
    // Copied bytewise because the pointer lands at an odd offset behind the id byte.
    std::memcpy(out + 1, &table, sizeof table);
    r->cx = need;
    ok(r);
}

}  // namespace

// Both ends of a range count as inside; without ranges no byte is a lead byte.
bool is_lead_byte(uint8_t c) {
    for (int i = 0; i < dbcs_count; ++i)
        if (c >= dbcs_table[2 + 2 * i] && c <= dbcs_table[3 + 2 * i]) return true;
    return false;
}

// Must run before the services answer from the chosen country. A negative o.country means none was
// asked for, so the host's locale decides. On false, *error holds the text to show.
bool country_start(const host::Options& o, std::string* error) {
    switch_char = '/';
    if (o.country >= 0) {
        const Country* c = find_country(o.country);
        if (!c) {
            std::string codes;
            for (const Country& k : countries) codes += (codes.empty() ? "" : ", ") + std::to_string(k.code);
            *error = "--country: unknown country " + std::to_string(o.country) + " (known: " + codes + ")";
            return false;
        }
        current = *c;
    } else {
        current = from_locale();
    }
    return parse_dbcs(o.dbcs, error);
}

void svc_country(TrapRegs* r) {
    switch (r->ax >> 8) {
    case 0x37:
        if ((r->ax & 0xFF) == 0) {
            // Only DL changes; DH goes back as it came.
            r->dx = (r->dx & 0xFF00) | switch_char;
            r->ax &= 0xFF00;
            return ok(r);
        }
        if ((r->ax & 0xFF) == 1) {
            switch_char = uint8_t(r->dx);
            r->ax &= 0xFF00;
            return ok(r);
        }
        // Other subfunctions are reported by FFh in AL, yet the call itself ends through ok(), not
        // fail().
        r->ax = (r->ax & 0xFF00) | 0xFF;
        return ok(r);
    case 0x38: return country_info(r);
    case 0x65: return dbcs(r);
    }
    fail(r, dos_invalid_function);
}

}  // namespace dos
