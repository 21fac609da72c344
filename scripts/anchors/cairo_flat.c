/* flatbench's anchor: the closed figures of flatbench.txt (a start and four Bezier segments
   a line) as one Cairo path, flattened by cairo_copy_path_flat. The tolerance is first set
   on the first 500 figures so that Cairo writes as many points a segment as flatbench did
   (the same work), then the flattening of the whole path alone is timed. Prints cairo_ms (median of the rounds), cairo_points and the
   tolerance.

       cairo_flat <figure file> <rounds> <points a segment> */
#define ANCHOR_CAIRO
#include "scripts/anchors/anchor.h"
#include <math.h>
#include <stdio.h>

static int flat_points(cairo_t *cr) {
    cairo_path_t *p = cairo_copy_path_flat(cr);
    int n = 0;
    for (int i = 0; i < p->num_data; i += p->data[i].header.length) n += p->data[i].header.type != 3;
    cairo_path_destroy(p);
    return n;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: cairo_flat <figure file> <rounds> <points a segment>\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "r");
    if (!f) {
        fprintf(stderr, "cairo_flat: cannot read %s\n", argv[1]);
        return 1;
    }
    const int rounds = atoi(argv[2]);
    const double wanted = atof(argv[3]);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 16);
    /* The whole path, and its first figures apart for setting the tolerance. */
    cairo_t *cr = cairo_create(surface), *sample = cairo_create(surface);
    long v[26];
    int figures = 0;
    const int sampled = 500;
    while (1) {
        int got = 0;
        while (got < 26 && fscanf(f, "%ld", &v[got]) == 1) ++got;
        if (got < 26) break;
        for (cairo_t *c = cr; c; c = c == cr && figures < sampled ? sample : NULL) {
            cairo_move_to(c, v[0], v[1]);
            for (int s = 0; s < 4; ++s)
                cairo_curve_to(c, v[2 + 6 * s], v[3 + 6 * s], v[4 + 6 * s], v[5 + 6 * s], v[6 + 6 * s], v[7 + 6 * s]);
            cairo_close_path(c);
        }
        ++figures;
    }
    fclose(f);
    /* Points a segment fall as the tolerance grows: halve the interval on a log scale. */
    const int inSample = figures < sampled ? figures : sampled;
    double lo = 1e-3, hi = 1e3, tolerance = 1;
    for (int i = 0; i < 30; ++i) {
        tolerance = sqrt(lo * hi);
        cairo_set_tolerance(sample, tolerance);
        const double per = (flat_points(sample) - 2.0 * inSample) / (4.0 * inSample);
        if (per > wanted) lo = tolerance;
        else hi = tolerance;
    }
    cairo_set_tolerance(cr, tolerance);
    cairo_destroy(sample);
    double *times = malloc(rounds * sizeof *times);
    int points = 0;
    for (int r = 0; r < rounds; ++r) {
        double t0 = anchor_ms();
        cairo_path_t *p = cairo_copy_path_flat(cr);
        times[r] = anchor_ms() - t0;
        points = 0;
        for (int i = 0; i < p->num_data; i += p->data[i].header.length) points += p->data[i].header.type != 3;
        cairo_path_destroy(p);
    }
    printf("cairo_ms=%.2f cairo_points=%d cairo_points_per_segment=%.2f tolerance=%.4g\n",
           anchor_median(times, rounds), points, (points - 2.0 * figures) / (4.0 * figures), tolerance);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
