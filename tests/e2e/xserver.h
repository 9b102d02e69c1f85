// A virtual X server of a test's own (Xvfb on a free display number), the
// desktop started in its window there, and the window's pixels read back.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace xtest {

// Milliseconds since some fixed moment, for time-outs.
inline long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when `pid` ended within `ms`; *status is its wait status.
inline bool wait_exit(pid_t pid, int ms, int* status) {
    for (long long end = now_ms() + ms;;) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        if (now_ms() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class XServer {
public:
    // Xvfb picks the display number itself and writes it to a pipe.
    explicit XServer(const char* screen = "1600x1200x24") {
        int fds[2];
        if (pipe(fds) != 0) {
            why_ = "no pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 3);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (pid_ < 0 || number.empty()) {
            why_ = "Xvfb could not be started (install it with tools/ensure-deps)";
            stop();
            return;
        }
        display_ = ":" + number;
    }
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& display() const { return display_; }

    // Runs a shell command against this server; answers its standard output.
    std::string run(const std::string& cmd, int* status = nullptr) const {
        std::string out;
        FILE* p = popen(("DISPLAY=" + display_ + " " + cmd + " 2>/dev/null").c_str(), "r");
        if (!p) return out;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int st = pclose(p);
        if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return out;
    }

    // Starts a program with its window on this server: SDL's own choice of
    // video driver, no sound; its output goes to `out`.  The caller waits
    // for it.
    pid_t spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                int out) const {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display_.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }
    pid_t spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                const std::string& output) const {
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_t pid = spawn(exe, args, dir, out);
        if (out >= 0) close(out);
        return pid;
    }

    // The id of the window titled `title`, once it is shown; "" after `ms`.
    std::string find_window(const std::string& title, int ms) const {
        for (long long end = now_ms() + ms; now_ms() < end;) {
            std::string out = run("xdotool search --onlyvisible --name '^" + title + "$'");
            if (!out.empty()) return out.substr(0, out.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }

private:
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            if (!wait_exit(pid_, 3000, &status)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string display_, why_;
};

// A picture as 0xRRGGBB pixels.
struct Rgb {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

inline bool read_png(const std::string& path, Rgb* out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return false;
    out->w = int(img.width);
    out->h = int(img.height);
    out->px.resize(size_t(out->w) * size_t(out->h));
    for (size_t i = 0; i < out->px.size(); ++i)
        out->px[i] = uint32_t(rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2]);
    return true;
}

// Pixels of `window` that differ from `screen` drawn `scale` times as large;
// every pixel when the sizes do not match.  *first is the first one.
inline long scaled_difference(const Rgb& window, const Rgb& screen, int scale, int* first_x, int* first_y) {
    if (window.w != screen.w * scale || window.h != screen.h * scale) {
        *first_x = *first_y = 0;
        return long(window.px.size() > 0 ? window.px.size() : 1);
    }
    long n = 0;
    for (int y = 0; y < window.h; ++y)
        for (int x = 0; x < window.w; ++x)
            if (window.at(x, y) != screen.at(x / scale, y / scale) && n++ == 0) {
                *first_x = x;
                *first_y = y;
            }
    return n;
}

}  // namespace xtest
