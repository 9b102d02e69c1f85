// Drives: 0Eh select, 19h current, 36h free space, and the drive answers of
// IOCTL (4408h removable, 4409h remote, 440Eh logical drive map).
#include <sys/statvfs.h>

#include "dos/internal.h"

namespace dos {

namespace {

// DL or BL: 0 the current drive, 1 = A.
int drive_of(uint16_t v) { return (v & 0xFF) == 0 ? current_drive : (v & 0xFF) - 1; }

constexpr unsigned max_sectors_per_cluster = 64;

bool mounted(int d) { return d >= 0 && d < max_drives && drives[d].mounted; }

// Free space in the 16-bit terms of 36h: 512-byte sectors, at most 64 of
// them per cluster (32 KB, the largest cluster DOS gives; 128 sectors make
// 64 KB, which is 0 to a program that multiplies in 16 bits), at most
// 0FFFFh clusters.
void free_space(TrapRegs* r) {
    int d = drive_of(r->dx);
    struct statvfs v;
    if (!mounted(d) || statvfs(drives[d].root.c_str(), &v) != 0) {
        r->ax = 0xFFFF;
        return ok(r);
    }
    unsigned long long total = (unsigned long long)v.f_blocks * v.f_frsize;
    unsigned long long avail = (unsigned long long)v.f_bavail * v.f_frsize;
    unsigned spc = 1;
    while (spc < max_sectors_per_cluster && total / (512ull * spc) > 0xFFFF) spc *= 2;
    unsigned long long cluster = 512ull * spc;
    unsigned long long clusters = total / cluster, free_clusters = avail / cluster;
    if (clusters > 0xFFFF) clusters = 0xFFFF;
    if (free_clusters > clusters) free_clusters = clusters;
    r->ax = uint16_t(spc);
    r->bx = uint16_t(free_clusters);
    r->cx = 512;
    r->dx = uint16_t(clusters);
    ok(r);
}

}  // namespace

void svc_drives(TrapRegs* r) {
    switch (r->ax >> 8) {
    case 0x0E:
        if (mounted(r->dx & 0xFF)) current_drive = r->dx & 0xFF;
        r->ax = (r->ax & 0xFF00) | max_drives;
        return ok(r);
    case 0x19: r->ax = uint16_t((r->ax & 0xFF00) | current_drive); return ok(r);
    case 0x36: return free_space(r);
    case 0x44: {
        int d = drive_of(r->bx);
        if (!mounted(d)) return fail(r, dos_invalid_drive);
        switch (r->ax & 0xFF) {
        case 0x08: r->ax = drives[d].kind == 0 ? 0 : 1; return ok(r);
        case 0x09: r->dx = drives[d].kind == 2 ? 0x1000 : 0; return ok(r);
        case 0x0E: r->ax &= 0xFF00; return ok(r);
        }
        break;
    }
    }
    fail(r, dos_invalid_function);
}

}  // namespace dos
