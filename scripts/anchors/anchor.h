/* What the anchor programs share: a monotonic clock in milliseconds, a median, and the
   few Cairo calls they make. The i386 Cairo is installed without its development files (they
   would bring an i386 copy of every graphics header with them), so its calls are declared
   here; the signatures are Cairo's stable C interface. */
#ifndef NORVA_ANCHOR_H
#define NORVA_ANCHOR_H
#include <stdlib.h>
#include <time.h>

/* Times stretches of work and reduces the rounds to one figure: a program subtracts two clock
   readings, stores the difference for each round and passes the array to the median, which sorts
   it through the comparison function. A reading means nothing alone, since the clock's starting
   point is unspecified. The Cairo declarations appear only if ANCHOR_CAIRO is defined before the
   include, and they must agree with the linked library because no Cairo header checks them. */
static inline double anchor_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* Yields -1, 0 or 1 from two tests. Returning x - y as an int would truncate 2.5 - 2.2 to 0 and
   make different times look equal to qsort. */
static inline int anchor_compare(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* Sorts the caller's array in place, so the order of the rounds is lost. n must be at least 1. An
   even count averages the middle two: 5, 1, 3, 2 sorts to 1, 2, 3, 5 and gives 2.5. */
static inline double anchor_median(double *v, int n) {
    qsort(v, n, sizeof *v, anchor_compare);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

#ifdef ANCHOR_CAIRO
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
enum { CAIRO_FORMAT_RGB24 = 1, CAIRO_ANTIALIAS_NONE = 1 };
cairo_surface_t *cairo_image_surface_create(int format, int width, int height);
cairo_surface_t *cairo_ps_surface_create(const char *filename, double width, double height);
cairo_surface_t *cairo_svg_surface_create(const char *filename, double width, double height);
void cairo_surface_flush(cairo_surface_t *surface);
void cairo_surface_finish(cairo_surface_t *surface);
void cairo_surface_destroy(cairo_surface_t *surface);
cairo_t *cairo_create(cairo_surface_t *target);
void cairo_destroy(cairo_t *cr);
void cairo_set_antialias(cairo_t *cr, int antialias);
void cairo_set_line_width(cairo_t *cr, double width);
enum { CAIRO_LINE_CAP_BUTT = 0, CAIRO_LINE_JOIN_MITER = 0 };
void cairo_set_line_cap(cairo_t *cr, int cap);
void cairo_set_line_join(cairo_t *cr, int join);
void cairo_set_miter_limit(cairo_t *cr, double limit);
void cairo_set_source_rgb(cairo_t *cr, double red, double green, double blue);
void cairo_move_to(cairo_t *cr, double x, double y);
void cairo_line_to(cairo_t *cr, double x, double y);
void cairo_close_path(cairo_t *cr);
void cairo_new_sub_path(cairo_t *cr);
void cairo_rectangle(cairo_t *cr, double x, double y, double width, double height);
void cairo_arc(cairo_t *cr, double xc, double yc, double radius, double angle1, double angle2);
void cairo_stroke(cairo_t *cr);
void cairo_fill(cairo_t *cr);
void cairo_fill_preserve(cairo_t *cr);
void cairo_curve_to(cairo_t *cr, double x1, double y1, double x2, double y2, double x3, double y3);
void cairo_set_tolerance(cairo_t *cr, double tolerance);
/* One path element is a header followed by its points, each in a slot of this union. length counts
   the header too, so a line takes 2 slots, and adding length to the index reaches the next header. */
typedef union {
    struct {
        int type, length;
    } header;
    struct {
        double x, y;
    } point;
} cairo_path_data_t;
typedef struct {
    int status;
    cairo_path_data_t *data;
    /* Counts union slots, not path elements. */
    int num_data;
} cairo_path_t;
cairo_path_t *cairo_copy_path_flat(cairo_t *cr);
void cairo_path_destroy(cairo_path_t *path);
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct {
    double xx, yx, xy, yy, x0, y0;
} cairo_matrix_t;
enum { CAIRO_FILTER_NEAREST = 3 };
unsigned char *cairo_image_surface_get_data(cairo_surface_t *surface);
int cairo_image_surface_get_stride(cairo_surface_t *surface);
void cairo_surface_mark_dirty(cairo_surface_t *surface);
void cairo_set_source_surface(cairo_t *cr, cairo_surface_t *surface, double x, double y);
cairo_pattern_t *cairo_get_source(cairo_t *cr);
void cairo_pattern_set_filter(cairo_pattern_t *pattern, int filter);
void cairo_transform(cairo_t *cr, const cairo_matrix_t *matrix);
void cairo_paint(cairo_t *cr);
enum { CAIRO_PS_LEVEL_2 = 0 };
void cairo_ps_surface_restrict_to_level(cairo_surface_t *surface, int level);
typedef void (*cairo_destroy_func_t)(void *data);
/* Returns 0 on success; the surface then keeps using data and calls destroy on closure when
   finished with it, so the caller must not free it earlier. */
int cairo_surface_set_mime_data(cairo_surface_t *surface, const char *mime_type, const unsigned char *data,
                                unsigned long length, cairo_destroy_func_t destroy, void *closure);
#endif
#endif
