/* psfillbench's Ghostscript anchor: Debian's i386 Ghostscript library, called through its
   C interface, renders each document on a 300 dpi letter page (2550 x 3300 raw RGB pixels,
   the whole page in memory, no banding) under the same processor emulation as the
   interpreter library. One instance is started before any timing, so its start-up is not
   counted; the page's output goes to /dev/null. Rounds alternate between the documents; an
   empty page is one of them, so the clearing and output of a page can be taken off.
   Prints one name_ms=median pair a document (the name is the file's without folder and
   extension).

       gs_render <rounds> <document.ps> ...

   The i386 library is installed without its development files (they are the native
   package's), so its few entry points are declared here; they are its stable C interface. */
#include "scripts/anchors/anchor.h"
#include <stdio.h>
#include <string.h>

int gsapi_new_instance(void **instance, void *caller);
void gsapi_delete_instance(void *instance);
int gsapi_set_arg_encoding(void *instance, int encoding);
int gsapi_set_stdio(void *instance, int (*in)(void *, char *, int), int (*out)(void *, const char *, int),
                    int (*err)(void *, const char *, int));
int gsapi_init_with_args(void *instance, int argc, char **argv);
int gsapi_run_file(void *instance, const char *file, int user_errors, int *exit_code);
int gsapi_exit(void *instance);

enum { GS_ARG_ENCODING_UTF8 = 1, MAX_DOCS = 16, MAX_ROUNDS = 64 };

static int quiet(void *caller, const char *text, int length) {
    (void)caller, (void)text;
    return length;
}

static int errors(void *caller, const char *text, int length) {
    (void)caller;
    return (int)fwrite(text, 1, (size_t)length, stderr);
}

static void name_of(char *out, size_t size, const char *path) {
    const char *slash = strrchr(path, '/');
    snprintf(out, size, "%s", slash ? slash + 1 : path);
    char *dot = strrchr(out, '.');
    if (dot) *dot = 0;
}

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 0, docs = argc - 2;
    if (rounds < 1 || rounds > MAX_ROUNDS || docs < 1 || docs > MAX_DOCS) {
        fprintf(stderr, "usage: gs_render <rounds 1-%d> <document.ps> ... (at most %d)\n", MAX_ROUNDS, MAX_DOCS);
        return 2;
    }
    void *gs = NULL;
    if (gsapi_new_instance(&gs, NULL) < 0) {
        fprintf(stderr, "gs_render: no Ghostscript instance\n");
        return 1;
    }
    gsapi_set_stdio(gs, NULL, quiet, errors);
    gsapi_set_arg_encoding(gs, GS_ARG_ENCODING_UTF8);
    char *args[] = {"gs_render", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r300",
                    "-dDEVICEWIDTHPOINTS=612", "-dDEVICEHEIGHTPOINTS=792", "-dFIXEDMEDIA",
                    "-dMaxBitmap=400000000", "-sOutputFile=/dev/null", "--permit-file-read=/"};
    int code = gsapi_init_with_args(gs, (int)(sizeof args / sizeof args[0]), args);
    static double times[MAX_DOCS][MAX_ROUNDS];
    for (int r = 0; code >= 0 && r < rounds; ++r)
        for (int d = 0; code >= 0 && d < docs; ++d) {
            int exitCode = 0;
            const double t0 = anchor_ms();
            code = gsapi_run_file(gs, argv[2 + d], 0, &exitCode);
            times[d][r] = anchor_ms() - t0;
            if (code < 0) fprintf(stderr, "gs_render: %s failed (%d)\n", argv[2 + d], code);
        }
    gsapi_exit(gs);
    gsapi_delete_instance(gs);
    if (code < 0) return 1;
    for (int d = 0; d < docs; ++d) {
        char name[256];
        name_of(name, sizeof name, argv[2 + d]);
        printf("%s%s_ms=%.2f", d ? " " : "", name, anchor_median(times[d], rounds));
    }
    printf("\n");
    return 0;
}
