/* The anchor of psdriverbench and nmfbench: the shapes of their list (kind x y size c m y k
   outlined, one a line) drawn on Cairo's PostScript surface into cairo.ps as
   run_psdriverbench.sh's page does, or with "svg" on its SVG surface into cairo.svg.
   Prints cairo_ms (median of the rounds) and cairo_bytes.

       cairo_ps <shape file> <rounds> [ps|svg] */
#define ANCHOR_CAIRO
#include "scripts/anchors/anchor.h"
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

typedef struct { int kind, x, y, size, c, m, yel, k, outlined; } Shape;

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: cairo_ps <shape file> <rounds> [ps|svg]\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "r");
    if (!f) {
        fprintf(stderr, "cairo_ps: cannot read %s\n", argv[1]);
        return 1;
    }
    int rounds = atoi(argv[2]), n = 0, cap = 0, svg = argc > 3 && strcmp(argv[3], "svg") == 0;
    const char *out = svg ? "cairo.svg" : "cairo.ps";
    Shape *shapes = NULL, s;
    while (fscanf(f, "%d %d %d %d %d %d %d %d %d", &s.kind, &s.x, &s.y, &s.size, &s.c, &s.m, &s.yel, &s.k,
                  &s.outlined) == 9) {
        if (n == cap) shapes = realloc(shapes, (cap = cap ? cap * 2 : 1024) * sizeof *shapes);
        shapes[n++] = s;
    }
    fclose(f);
    double *times = malloc(rounds * sizeof *times);
    for (int r = 0; r < rounds; ++r) {
        double t0 = anchor_ms();
        cairo_surface_t *surface =
            svg ? cairo_svg_surface_create(out, 432, 432) : cairo_ps_surface_create(out, 432, 432);
        cairo_t *cr = cairo_create(surface);
        cairo_set_line_width(cr, 0.5);
        for (int i = 0; i < n; ++i) {
            const Shape *p = &shapes[i];
            double top = 432 - p->y - p->size;
            if (p->kind == 0) {
                cairo_rectangle(cr, p->x, top, p->size, p->size);
            } else {
                cairo_new_sub_path(cr);
                cairo_arc(cr, p->x + p->size / 2.0, top + p->size / 2.0, p->size / 2.0, 0, 6.283185307179586);
            }
            cairo_set_source_rgb(cr, (1 - p->c / 100.0) * (1 - p->k / 100.0), (1 - p->m / 100.0) * (1 - p->k / 100.0),
                                 (1 - p->yel / 100.0) * (1 - p->k / 100.0));
            if (p->outlined) {
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        times[r] = anchor_ms() - t0;
    }
    struct stat st;
    long bytes = stat(out, &st) == 0 ? (long)st.st_size : -1;
    printf("cairo_ms=%.1f cairo_bytes=%ld\n", anchor_median(times, rounds), bytes);
    return 0;
}
