/* pathbench's anchor: every county ring of the polygon file clipbench writes stroked 3 pixels
   wide, without antialiasing, into a 2000 x 1250 RGB24 image, at the same whole device
   pixels as pathbench and with its joins (mitres up to 45 degrees) and ends.
   Prints cairo_outline3_ms (median of the rounds).

       cairo_outline <polygon file> <rounds> */
#define ANCHOR_CAIRO
#include "scripts/anchors/anchor.h"
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: cairo_outline <polygon file> <rounds>\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "r");
    if (!f) {
        fprintf(stderr, "cairo_outline: cannot read %s\n", argv[1]);
        return 1;
    }
    int rounds = atoi(argv[2]), rings = 0, cap = 0;
    long points = 0, room = 0, *start = NULL, *count = NULL;
    double *xy = NULL;
    char tag[32], key[64];
    long n;
    while (fscanf(f, "%31s %63s", tag, key) == 2) {
        int isCounty = strcmp(tag, "county") == 0;
        if (strcmp(tag, "rect") == 0) { /* four numbers, no count */
            long skip[3];
            if (fscanf(f, "%ld %ld %ld", &skip[0], &skip[1], &skip[2]) != 3) break;
            continue;
        }
        if (strcmp(tag, "areas") == 0) {
            double a, b;
            if (fscanf(f, "%lf %lf", &a, &b) != 2) break;
            continue;
        }
        if (fscanf(f, "%ld", &n) != 1) break;
        if (isCounty) {
            if (rings == cap) {
                cap = cap ? cap * 2 : 4096;
                start = realloc(start, cap * sizeof *start);
                count = realloc(count, cap * sizeof *count);
            }
            if (points + n > room) {
                room = (points + n) * 2;
                xy = realloc(xy, room * 2 * sizeof *xy);
            }
            start[rings] = points;
            count[rings++] = n;
        }
        for (long i = 0; i < n; ++i) {
            long x, y;
            if (fscanf(f, "%ld %ld", &x, &y) != 2) return 1;
            if (isCounty) {
                xy[2 * points] = x;
                xy[2 * points++ + 1] = y;
            }
        }
    }
    fclose(f);
    if (rings == 0) {
        fprintf(stderr, "cairo_outline: no counties in %s\n", argv[1]);
        return 1;
    }
    double minx = xy[0], maxx = xy[0], miny = xy[1], maxy = xy[1];
    for (long i = 0; i < points; ++i) {
        double x = xy[2 * i], y = xy[2 * i + 1];
        if (x < minx) minx = x;
        if (x > maxx) maxx = x;
        if (y < miny) miny = y;
        if (y > maxy) maxy = y;
    }
    /* pathbench's device points: truncated to whole pixels as it places them, y turned down;
       half a pixel on, as Cairo samples pixel centres where GDI samples whole coordinates. */
    double sx = 1980 / (maxx - minx + 1), sy = 1230 / (maxy - miny + 1), s = sx < sy ? sx : sy;
    for (long i = 0; i < points; ++i) {
        xy[2 * i] = (long)(10 + (xy[2 * i] - minx) * s) + 0.5;
        xy[2 * i + 1] = 1250 - (long)(10 + (xy[2 * i + 1] - miny) * s) + 0.5;
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2000, 1250);
    double *times = malloc(rounds * sizeof *times);
    for (int r = 0; r < rounds; ++r) {
        cairo_t *cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(cr, 3);
        /* Ours: mitre joins, bevelled where the lines meet at less than 45 degrees (the
           mitre then longer than 1 / sin 22.5 widths); butt ends. */
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, 2.6131259297527530); /* 1 / sin 22.5 degrees */
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        double t0 = anchor_ms();
        for (int k = 0; k < rings; ++k) {
            const double *p = xy + 2 * start[k];
            cairo_move_to(cr, p[0], p[1]);
            for (long i = 1; i < count[k]; ++i) cairo_line_to(cr, p[2 * i], p[2 * i + 1]);
            cairo_close_path(cr);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        times[r] = anchor_ms() - t0;
        cairo_destroy(cr);
    }
    printf("cairo_outline3_ms=%.2f\n", anchor_median(times, rounds));
    cairo_surface_destroy(surface);
    return 0;
}
