#pragma once
// Shared by the benchmarks: a scratch folder for the run and the process's
// resident memory.

#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace velmo::bench {

// One folder for the whole run, removed at exit.
inline QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Resident memory now, in KiB.
inline long ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace velmo::bench
