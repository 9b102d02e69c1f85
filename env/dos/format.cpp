// FORMAT.COM, the environment's own format utility: it writes a fresh
// 1.44 MB FAT12 file system into the image of an image drive.  It talks
// as the DOS utility does, through the BIOS teletype (vector 10h, so the
// desktop's hook shows it) and the keyboard of keyboard.cpp.  A folder
// drive is refused and left as it is: formatting a host folder could only
// lose data.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

namespace {

// Runs an interactive dialogue that formats one image drive and returns its outcome as an exit
// status. run_format_utility() turns the command tail into a drive and an optional label, refuses
// a drive that is not a mounted image, then repeats prompt, format and question until the user
// stops. format_once() drops the mounted volume, writes through a descriptor of its own and has
// image_reload() mount the result, so the closing figures come from the new volume. A format that
// fails also ends with status_refused.
enum { status_done = 0, status_cancelled = 3, status_refused = 4 };

constexpr int key_enter = 13, key_escape = 27, key_break = 3, key_backspace = 8;

// A line feed alone only moves the cursor down, so a carriage return goes out before it. A lone
// '\r' passes unchanged, and the percent line needs that to overwrite itself.
void say(const std::string& s) {
    for (char c : s) {
        if (c == '\n') teletype('\r');
        teletype(uint8_t(c));
    }
}

// 1457664 as "1,457,664", right-aligned in `width`.
std::string figure(uint64_t v, int width) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1457664 gets one
        // at i = 1 (6 left) and one at i = 4 (3 left). Testing i first keeps 123456 from starting
        // with a comma.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    // Text already wider than the field is returned whole; without the test the unsigned
    // subtraction would wrap.
    if (out.size() < size_t(width)) out.insert(0, size_t(width) - out.size(), ' ');
    return out;
}

// A negative result of read_key() counts as a cancel, so the waiting loops end on it instead of
// asking again.
bool cancel_key(int k) { return k < 0 || k == key_escape || k == key_break; }

// Waits for Enter; false when cancelled.
bool wait_enter() {
    for (;;) {
        int k = read_key();
        if (cancel_key(k)) return false;
        if (k == key_enter) return true;
    }
}

bool label_char(uint8_t c) { return c == ' ' || dos_name_char(c); }

// Reads the volume label with echo; false when cancelled.
bool read_label(std::string* out) {
    for (;;) {
        say("Volume label (11 characters, ENTER for none)? ");
        std::string s;
        for (;;) {
            int k = read_key();
            if (cancel_key(k)) return false;
            if (k == key_enter) break;
            if (k == key_backspace) {
                if (!s.empty()) {
                    s.pop_back();
                    say("\b \b");
                }
                continue;
            }
            // Control codes and characters past the eleventh are dropped without echo, so the
            // screen shows just what is stored.
            if (k < 32 || s.size() == 11) continue;
            s.push_back(char(cp850_upper(uint8_t(k))));
            teletype(uint8_t(s.back()));
        }
        say("\n");
        while (!s.empty() && s.back() == ' ') s.pop_back();
        // Trailing blanks are gone here, so a label of blanks alone has become empty and means
        // none, while " A" still starts with a blank and is refused.
        bool fine = s.empty() || s[0] != ' ';
        for (char c : s) fine = fine && label_char(uint8_t(c));
        if (fine) {
            *out = s;
            return true;
        }
        say("Invalid characters in volume label\n");
    }
}

// Y or N with echo; -1 when cancelled.
int yes_no() {
    for (;;) {
        int k = read_key();
        if (cancel_key(k)) return -1;
        uint8_t c = cp850_upper(uint8_t(k));
        if (c == 'Y' || c == 'N') {
            teletype(c);
            say("\n");
            return c == 'Y';
        }
    }
}

bool format_once(int d, const std::string& given_label, bool label_given) {
    Drive& dr = drives[d];
    say("Formatting 1.44M\n");
    // The product wraps at 32 bits; as the multiplier is odd, different seconds still give
    // different products.
    uint32_t serial = uint32_t(time(nullptr)) * 2654435761u ^ uint32_t(getpid());
    std::string why;
    // The volume's own descriptor must be closed before the image is rewritten. Each way out from
    // here on calls image_reload().
    image_unmount(d);
    int fd = open(dr.image_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    bool written = fd >= 0;
    // The whole file system is written in the pass for 0 percent. The later passes only redraw the
    // line, and a failure ends the loop before them.
    for (int p = 0; p <= 100 && written; p += 25) {
        char line[32];
        std::snprintf(line, sizeof line, "%3d percent completed.\r", p);
        say(line);
        if (p == 0) written = fat_format(fd, "", serial, &why);
    }
    if (!written) {
        if (fd >= 0) close(fd);
        image_reload(d);
        say(fd < 0 ? "\nThe image file cannot be opened.\n" : "\nThe image file cannot be written.\n");
        say("Format terminated.\n");
        return false;
    }
    // The blanks cover what is left of the longer percent line.
    say("Format complete.       \n\n");
    std::string label = given_label;
    // The file system is already written at this point, so cancelling here leaves a formatted disk
    // without a label.
    if (!label_given && !read_label(&label)) {
        close(fd);
        image_reload(d);
        say("Format terminated.\n");
        return false;
    }
    if (!label.empty() && !fat_write_label(fd, label, &why)) written = false;
    fsync(fd);
    close(fd);
    image_reload(d);
    FatVolume* v = dr.volume.get();
    if (!written || !v) {
        say("The label cannot be written.\n");
        return false;
    }
    // Widened before multiplying; 2847 clusters of 512 bytes would give 1457664.
    uint64_t total = uint64_t(v->clusters) * v->cluster_size;
    uint64_t free = uint64_t(fat_free_clusters(*v)) * v->cluster_size;
    say("\n");
    say(figure(total, 12));
    say(" bytes total disk space\n");
    say(figure(free, 12));
    say(" bytes available on disk\n\n");
    say(figure(v->cluster_size, 12));
    say(" bytes in each allocation unit.\n");
    say(figure(fat_free_clusters(*v), 12));
    say(" allocation units available on disk.\n\n");
    char serial_text[40];
    std::snprintf(serial_text, sizeof serial_text, "Volume Serial Number is %04X-%04X\n", v->serial >> 16,
                  v->serial & 0xFFFF);
    say(serial_text);
    return true;
}

}  // namespace

int run_format_utility(const std::string& tail) {
    int d = -1;
    std::string label;
    bool label_given = false;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
        size_t j = i;
        while (j < tail.size() && tail[j] != ' ' && tail[j] != '\t') ++j;
        std::string w = tail.substr(i, j - i);
        i = j;
        if (w.empty()) continue;
        std::string up;
        for (char c : w) up.push_back(char(cp850_upper(uint8_t(c))));
        if (up == "/V") continue;
        if (up.rfind("/V:", 0) == 0) {
            // At most 11 characters are taken. "/V:" alone gives an empty label that still counts
            // as given, so no question is asked and none is written.
            label = up.substr(3, 11);
            label_given = true;
            continue;
        }
        // Only the first drive is taken; a second one falls through to the invalid parameter
        // message.
        if (up.size() == 2 && up[1] == ':' && up[0] >= 'A' && up[0] <= 'Z' && d < 0) {
            d = up[0] - 'A';
            continue;
        }
        say("Invalid parameter - " + w + "\n");
        return status_refused;
    }
    if (d < 0) {
        say("Required parameter missing\n");
        return status_refused;
    }
    std::string letter = std::string(1, char('A' + d)) + ":";
    if (!drives[d].mounted) {
        say("Invalid drive\n");
        return status_refused;
    }
    if (!drives[d].image) {
        say("Drive " + letter + " is a folder of the host, not a disk.\n");
        say("Only disk-image drives can be formatted; nothing was changed.\n");
        return status_refused;
    }
    for (;;) {
        say("\nInsert new diskette for drive " + letter + "\nand press ENTER when ready...");
        if (!wait_enter()) {
            say("\nFormat terminated.\n");
            return status_cancelled;
        }
        say("\n\n");
        if (!format_once(d, label, label_given)) return status_refused;
        say("\nFormat another (Y/N)?");
        int again = yes_no();
        if (again < 0) return status_cancelled;
        if (!again) return status_done;
    }
}

}  // namespace dos
