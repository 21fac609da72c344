// Placeable Windows metafiles written by fixtures/wmf_svg.py are imported into a recording
// device; another reader (wmf2svg) turned the same files into SVG shapes. After one
// mapping per axis, fitted over all shapes, every box edge and point of the importer's
// paths lies within one SVG unit of the other reader's.
#include <windows.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/gdutest.h"
#include "drawing/drawing.h"
#include "metafile/players/wmfplyr/wmfplyr.h"
#include "metafile/players/metastart.h"

namespace {

struct Path {
    std::vector<POINT> points;
};

class Recorder : public UdxDevice {
public:
    std::vector<Path> paths;
    int IsRectVisible(const WorldRect *) override { return 1; }
    int PolyCurve(const UdxStyle *, int count, const POINT *points, const uint8_t *, const WorldRect *,
                  WorldRect *) override {
        paths.push_back(Path{std::vector<POINT>(points, points + count)});
        return 0;
    }
};

struct Shape {
    std::string kind;
    double box[4] = {}; /* left, top, right, bottom; y down */
    std::vector<std::pair<double, double>> points;
};

std::vector<Shape> ReadShapes(const std::string &name) {
    std::vector<Shape> shapes;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        std::istringstream s(line);
        Shape shape;
        s >> shape.kind;
        for (double &v : shape.box) s >> v;
        for (std::string p; s >> p;) {
            const size_t comma = p.find(',');
            shape.points.emplace_back(std::stod(p.substr(0, comma)), std::stod(p.substr(comma + 1)));
        }
        shapes.push_back(shape);
    }
    return shapes;
}

/* Least squares v = a u + b over the pairs, then the largest distance from it. */
struct Fit {
    std::vector<std::pair<double, double>> pairs;
    double a = 0, b = 0;
    double Solve() {
        double su = 0, sv = 0, suu = 0, suv = 0;
        const double n = static_cast<double>(pairs.size());
        for (const auto &p : pairs) {
            su += p.first;
            sv += p.second;
            suu += p.first * p.first;
            suv += p.first * p.second;
        }
        a = (n * suv - su * sv) / (n * suu - su * su);
        b = (sv - a * su) / n;
        double worst = 0;
        for (const auto &p : pairs) worst = std::fmax(worst, std::fabs(a * p.first + b - p.second));
        return worst;
    }
};

struct WmfSvg : ::testing::Test {
    gdutest::Started started;
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        MemInit();
        BlkStoreInit();
        UdxStartMetafiles();
    }
    void TearDown() override { UdxStopMetafiles(); }
};

TEST_F(WmfSvg, ImportedPathsMatchTheOtherReadersShapes) {
    const WorldRect target = {0, 200 * 2540, 200 * 2540, 0};
    for (const char *name : {"lines", "curves", "window"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string("svgcase_") + name;
        const std::vector<Shape> shapes = ReadShapes(base + ".txt");
        ASSERT_GE(shapes.size(), 3u) << "the Python fixture writes the files first";
        Recorder *device = new Recorder;
        UdxFront front(device);
        ASSERT_EQ(0, ImportWindowsMetafile(&front, (base + ".wmf").c_str(), &target, 0));
        ASSERT_EQ(shapes.size(), device->paths.size());
        // The page's y grows upwards, the SVG's downwards: the top edge pairs with the
        // largest y.
        Fit x, y;
        for (size_t i = 0; i < shapes.size(); ++i) {
            const Shape &s = shapes[i];
            std::vector<POINT> p = device->paths[i].points;
            ASSERT_FALSE(p.empty());
            // A closed figure may repeat its first point at its end; the SVG lists it once.
            if (p.size() == s.points.size() + 1 && p.back().x == p.front().x && p.back().y == p.front().y)
                p.pop_back();
            double left = p[0].x, right = p[0].x, low = p[0].y, high = p[0].y;
            for (const POINT &q : p) {
                left = std::fmin(left, q.x);
                right = std::fmax(right, q.x);
                low = std::fmin(low, q.y);
                high = std::fmax(high, q.y);
            }
            x.pairs.insert(x.pairs.end(), {{left, s.box[0]}, {right, s.box[2]}});
            y.pairs.insert(y.pairs.end(), {{high, s.box[1]}, {low, s.box[3]}});
            if (s.points.empty()) continue;
            ASSERT_EQ(s.points.size(), p.size()) << s.kind;
            for (size_t k = 0; k < p.size(); ++k) {
                x.pairs.emplace_back(p[k].x, s.points[k].first);
                y.pairs.emplace_back(p[k].y, s.points[k].second);
            }
        }
        EXPECT_LE(x.Solve(), 1.0);
        EXPECT_LE(y.Solve(), 1.0);
        EXPECT_GT(x.a, 0);
        EXPECT_LT(y.a, 0);
    }
}

}  // namespace
