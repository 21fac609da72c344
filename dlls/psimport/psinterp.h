/* A PostScript interpreter for fill procedures: it runs a document and hands every
 * painted path to a sink in page points (72 to the inch, origin at the page's lower
 * left). Every read is bounded by the text, every stack, loop and allocation by the
 * limits; the first error stops the run. */
#ifndef NORVA_PSIMPORT_PSINTERP_H
#define NORVA_PSIMPORT_PSINTERP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* One path element in page points; a curve carries two controls and its end. */
struct PsSegment {
    enum Kind : uint8_t { MOVE, LINE, CURVE, CLOSE } kind;
    double x[3], y[3];
};
typedef std::vector<PsSegment> PsPath;

struct PsColour {
    enum Model : uint8_t { RGB, CMYK } model = RGB;
    double v[4] = {0, 0, 0, 0}; /* 0..1: r g b, or c m y k */
};

/* Stroking: the width is in user space; the CTM's linear part maps it onto the page. */
struct PsPen {
    double width = 1;
    double ctm[4] = {1, 0, 0, 1}; /* a b c d */
    int cap = 0, join = 0;
    double miterLimit = 10;
    PsColour colour;
};

/* Receives the painted paths; nonzero from any call stops the run. A clip that
 * returns 0 counts as pushed and is popped again by grestore, restore or the run's end. */
class PsSink {
public:
    virtual ~PsSink() = default;
    virtual int Fill(const PsPath &path, const PsColour &colour, bool evenOdd) = 0;
    virtual int Stroke(const PsPath &path, const PsPen &pen) = 0;
    virtual int Clip(const PsPath &path, bool evenOdd) = 0;
    virtual int PopClip() = 0;
};

struct PsLimits {
    int operandStack = 500;
    int dictStack = 20;
    int execDepth = 100;
    int saveLevels = 15;
    int gsaveLevels = 100;
    int pathSegments = 100000;  /* moveto, lineto and curveto elements of the current path */
    long long operations = 1000000;   /* objects executed in one run (well under a second) */
    long long memory = 4000000;       /* array elements, string bytes and dictionary entries */
    size_t textBytes = 8u << 20;      /* the longest document taken */
};

struct PsOutcome {
    int failed = 0;          /* 0: the document ran to its end (or to quit) */
    std::string error;       /* e.g. "typecheck" */
    std::string command;     /* the operator or name that raised it */
    long long operations = 0;
    /* "%%[ Error: typecheck; OffendingCommand: add ]%%" or empty */
    std::string LogLine() const;
};

/* Runs the text; the sink's clips are balanced when it returns. */
PsOutcome PsRun(const char *text, size_t length, PsSink *sink, const PsLimits &limits = PsLimits());

/* The operator names the interpreter knows, in systemdict order. */
std::vector<std::string> PsOperatorNames();

#endif
