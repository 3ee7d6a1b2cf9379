// Counts the zlib streams and calls a process makes, for bench/calls.sh: preloaded, it stands in
// front of zlib's own functions and prints its counts to standard error at exit.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

// Defines six functions under zlib's own names, so the dynamic linker binds the program's calls
// here first. Each adds to one of these shared counters and passes its arguments unchanged to the
// next definition, found by Next; Report prints the totals.
static unsigned long inflateStreams, inflateCalls, deflateStreams, deflateCalls;

// Aborts when the lookup fails, as the wrappers call the result without a check.
static void *Next(const char *name) {
    void *next = dlsym(RTLD_NEXT, name);
    if (next == NULL) {
        fprintf(stderr, "count_zlib: no %s\n", name);
        abort();
    }
    return next;
}

// Runs on a normal exit; a process ended by a signal or _exit prints no counts.
__attribute__((destructor)) static void Report(void) {
    fprintf(stderr, "zlib: %lu inflate streams (%lu calls), %lu deflate streams (%lu calls)\n",
            inflateStreams, inflateCalls, deflateStreams, deflateCalls);
}

// The inflateInit2 of zlib.h is a macro that calls this name, so this is the symbol to define.
int inflateInit2_(z_streamp strm, int windowBits, const char *version, int size) {
    ++inflateStreams;
    int (*next)(z_streamp, int, const char *, int) = Next("inflateInit2_");
    return next(strm, windowBits, version, size);
}

int inflateInit_(z_streamp strm, const char *version, int size) {
    ++inflateStreams;
    int (*next)(z_streamp, const char *, int) = Next("inflateInit_");
    return next(strm, version, size);
}

// Calls can outnumber streams: one stream fed in three pieces counts as 1 and 3.
int inflate(z_streamp strm, int flush) {
    ++inflateCalls;
    int (*next)(z_streamp, int) = Next("inflate");
    return next(strm, flush);
}

int deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel,
                  int strategy, const char *version, int size) {
    ++deflateStreams;
    int (*next)(z_streamp, int, int, int, int, int, const char *, int) = Next("deflateInit2_");
    return next(strm, level, method, windowBits, memLevel, strategy, version, size);
}

int deflateInit_(z_streamp strm, int level, const char *version, int size) {
    ++deflateStreams;
    int (*next)(z_streamp, int, const char *, int) = Next("deflateInit_");
    return next(strm, level, version, size);
}

int deflate(z_streamp strm, int flush) {
    ++deflateCalls;
    int (*next)(z_streamp, int) = Next("deflate");
    return next(strm, flush);
}
