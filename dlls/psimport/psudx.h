/* The interpreter's painted paths as drawing-interface objects: every fill and stroke
 * one PolyCurve in internal units (254000 to the inch, the page centred on the origin),
 * every clip a clipping region of the drawing context. */
#ifndef NORVA_PSIMPORT_PSUDX_H
#define NORVA_PSIMPORT_PSUDX_H

#include <cstdint>
#include <vector>

#include <windows.h>

#include "dlls/psimport/psinterp.h"

class UdxFront;

class PsUdxSink : public PsSink {
public:
    /* The page's width and height in internal units; points are placed relative to
     * its centre. Non-positive sizes take 8.5 x 11 inches. */
    PsUdxSink(UdxFront *context, int32_t pageWidth, int32_t pageHeight);

    int Fill(const PsPath &path, const PsColour &colour, bool evenOdd) override;
    int Stroke(const PsPath &path, const PsPen &pen) override;
    int Clip(const PsPath &path, bool evenOdd) override;
    int PopClip() override;

    /* The path as points and node bytes; closeAll closes every figure (fills, clips). */
    void Build(const PsPath &path, bool closeAll);
    const std::vector<POINT> &Points() const { return points_; }
    const std::vector<uint8_t> &Nodes() const { return nodes_; }

private:
    POINT Internal(double x, double y) const;

    UdxFront *context_;
    double halfWidth_, halfHeight_;
    std::vector<POINT> points_;
    std::vector<uint8_t> nodes_;
};

#endif
