// A recording output driver with configurable capability answers, shared by the
// drawing interface's tests, and the makers that put it behind a drawing context.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "fills/fills.h"
#include "drawing/drawing.h"

namespace udxtest {

// Most overrides do no drawing: they go through Note, which logs the operation's name and returns
// the result a test planted in fail, or 0. The mapping mode calls and DrawChars also run the base
// class, so its own behaviour stays in play. Arguments worth checking are kept in the side
// vectors, which grow in call order.
class RecordingDriver : public UdxOutputDriver {
public:
    explicit RecordingDriver(UdxFront *owner) : UdxOutputDriver(owner) {}
    ~RecordingDriver() override {
        // Lets a test count how often drivers are destroyed. The int it points to must outlive the
        // driver; with null nothing is counted.
        if (destroyed) *destroyed += 1;
    }

    std::vector<std::string> log;
    std::map<int, int> answers;      // capability code -> answer; others 1
    std::map<std::string, int> fail; // operation -> result instead of 0
    int deviceClip = 0, filterClipping = 0, ready = 1, type = 0;
    int *destroyed = nullptr;
    // What GetDeviceMapping hands out; a test overwrites it before the call.
    UdxMapping mapping = {0, 0, 1, 1, 0, 0, 1, 1};
    std::vector<UdxMapping> mappings;    // what SetDeviceMapping received
    std::vector<int> chainCounts;        // SetColorTransform: -1 for null
    // PolyCurve adds its count here too, DrawImage its kind and AddClippingRegion its flag, so an
    // index follows the order of all four operations.
    std::vector<int> counts;             // DrawChars counts
    // The bare pointers SetTextStyle got, good for checking identity; reading through one needs
    // the caller's style to be still alive.
    std::vector<const UdxStyle *> styles;
    std::vector<UdxStyle> styleCopies;
    std::vector<std::string> records;    // fill and outline records DrawImage saw

    // The name is logged before fail is consulted, so a call made to fail still shows in the log.
    // With fail["PopTint"] = 5, PopTint logs its name and returns 5.
    int Note(const std::string &name) {
        log.push_back(name);
        auto it = fail.find(name);
        return it == fail.end() ? 0 : it->second;
    }
    int QueryCapability(int code, const void *) override {
        auto it = answers.find(code);
        // An unlisted capability answers 1, so a test names just the ones it wants refused or
        // given another value.
        return it == answers.end() ? 1 : it->second;
    }
    int IsReady() override { return ready; }
    int GetDeviceType() override { return type; }
    int HasDeviceClip() override { return deviceClip; }
    int IsFilterClipping() override { return filterClipping; }
    int BeginTextObject(void *) override { return Note("BeginTextObject"); }
    int EndTextObject() override { return Note("EndTextObject"); }
    int BeginTextGroup(const UdxStyle *style, const AffineMatrix *, const WorldRect *) override {
        // A null style is stored as a default one, so that the entries stay in step with the
        // calls.
        styleCopies.push_back(style ? *style : UdxStyle{});
        return Note("BeginTextGroup");
    }
    int EndTextGroup() override { return Note("EndTextGroup"); }
    int SetTextStyle(const UdxStyle *style, int32_t, int32_t, int32_t, int32_t) override {
        styles.push_back(style);
        return Note("SetTextStyle");
    }
    int DrawChar(uint32_t, const POINT *) override { return Note("DrawChar"); }
    int DrawChars(int count, const uint16_t *codes, const POINT *points) override {
        counts.push_back(count);
        const int result = Note("DrawChars");
        // A planted failure returns at once. Otherwise the base class handles the characters, and
        // whatever it calls back on this driver is logged after "DrawChars".
        return result ? result : UdxOutputDriver::DrawChars(count, codes, points);
    }
    int PolyCurve(const UdxStyle *, int count, const POINT *, const uint8_t *, const WorldRect *,
                  WorldRect *) override {
        counts.push_back(count);
        return Note("PolyCurve");
    }
    int DrawImage(const UdxStyle *style, UdxImage *, int kind, const WorldRect *, const AffineMatrix *,
                  const WorldRect *, int32_t, int32_t) override {
        styleCopies.push_back(style ? *style : UdxStyle{});
        counts.push_back(kind);
        if (style && style->fill) {
            // Fill and outline are written out as text during the call, so a test can compare them
            // after the caller's records have gone.
            const ClrColor &c = style->fill->uniform.color;
            // The fields are fill type, colour model and the sum of three components: 10, 20 and
            // 30 are written as their sum 60. The same components in another order give the same
            // text.
            records.push_back("fill " + std::to_string(style->fill->type) + " " + std::to_string(c.model) + " " +
                              std::to_string(c.comp[0] + c.comp[1] + c.comp[2]));
        }
        if (style && style->outline) {
            const OutlineRecord &o = *style->outline;
            // The order is flags, width, stretch, colour model, component sum, then the a and d
            // members of the transform.
            records.push_back("outline " + std::to_string(o.flags) + " " + std::to_string(o.width) + " " +
                              std::to_string(o.stretch) + " " + std::to_string(o.color.model) + " " +
                              std::to_string(o.color.comp[0] + o.color.comp[1] + o.color.comp[2]) + " " +
                              std::to_string(o.transform.a) + " " + std::to_string(o.transform.d));
        }
        return Note("DrawImage");
    }
    int AddClippingRegion(const GduShape *, int, int flag) override {
        counts.push_back(flag);
        return Note("AddClippingRegion");
    }
    int RemoveLastClippingRegion() override { return Note("RemoveLastClippingRegion"); }
    int ClearClipping() override { return Note("ClearClipping"); }
    int PushTint(int32_t) override { return Note("PushTint"); }
    int PopTint() override { return Note("PopTint"); }
    int PushMappingMode(const WorldRect *l, const WorldRect *t) override {
        // Note's result is dropped and the base class's is returned, so a fail entry for either
        // mapping mode call has no effect.
        Note("PushMappingMode");
        return UdxOutputDriver::PushMappingMode(l, t);
    }
    int PopMappingMode() override {
        Note("PopMappingMode");
        return UdxOutputDriver::PopMappingMode();
    }
    int AddGlobalTransfo(const AffineMatrix *) override { return Note("AddGlobalTransfo"); }
    int RestoreLastGlobalTransfo() override { return Note("RestoreLastGlobalTransfo"); }
    int BeginPage() override { return Note("BeginPage"); }
    int BeginLayer(int32_t) override { return Note("BeginLayer"); }
    int CharInfo(int32_t) override { return Note("CharInfo"); }
    int SetDeviceMapping(const UdxMapping *m) override {
        // Bypasses Note: the call shows in mappings and not in log, and m must not be null.
        mappings.push_back(*m);
        return 0;
    }
    int GetDeviceMapping(UdxMapping *m) override {
        // Here 1 means success, unlike the operations that go through Note. An entry in fail is
        // enough to refuse, whatever its value, and *m is then left untouched.
        if (fail.count("GetDeviceMapping")) return 0;
        *m = mapping;
        return 1;
    }
    int SetColorTransform(ClrChain *chain) override {
        chainCounts.push_back(chain ? ClrChainCount(chain) : -1);
        return 0;
    }
};

// The driver the last maker call made, and the answers the next one starts with.
inline RecordingDriver *&LastDriver() {
    // Nothing resets this when the driver is destroyed, so use it only while the chain that holds
    // the driver is alive.
    static RecordingDriver *driver = nullptr;
    return driver;
}
inline std::map<int, int> &NextAnswers() {
    static std::map<int, int> answers;
    return answers;
}
inline UdxDevice *MakeRecording(UdxFront *owner, void *) {
    RecordingDriver *driver = new RecordingDriver(owner);
    // The answers are copied, so a later change to NextAnswers reaches the next driver and not
    // this one.
    driver->answers = NextAnswers();
    LastDriver() = driver;
    return driver;
}

// Registers the recording driver for a type for the life of the object.
struct DriverType {
    int type;
    // The maker that was registered before, put back by the destructor. Nested objects for one
    // type must therefore end in reverse order of creation.
    UdxDriverMaker previous;
    explicit DriverType(int t, std::map<int, int> answers = {}) : type(t) {
        // Replaces the whole map, so answers left by an earlier test don't leak in when none are
        // given.
        NextAnswers() = answers;
        previous = UdxRegisterDriver(t, MakeRecording);
    }
    ~DriverType() { UdxRegisterDriver(type, previous); }
};

// The kinds along a chain: "front", "driver", or the marked filter kind's name.
inline std::vector<std::string> Kinds(UdxDevice *head) {
    // Indexed by the result of UdxMarkedFilterKind, so the order must match its codes: 1 gives
    // "clip", 8 gives "replay". Entry 0 isn't reached, because a zero result falls through to the
    // casts below.
    static const char *names[] = {"?", "clip", "complex", "complexfill", "tint", "transform", "mapping",
                                  "recording", "replay"};
    std::vector<std::string> kinds;
    // Follows Next from the head, so the names come out in chain order; a null head gives an empty
    // list.
    for (UdxDevice *d = head; d; d = d->Next()) {
        // The first match names the device. The mark is asked before the filter casts, so a marked
        // filter goes by its mark whatever its class.
        if (dynamic_cast<UdxFront *>(d))
            kinds.push_back("front");
        else if (dynamic_cast<RecordingDriver *>(d))
            kinds.push_back("driver");
        else if (int k = UdxMarkedFilterKind(d))
            kinds.push_back(names[k]);
        else if (dynamic_cast<UdxTintFilter *>(d))
            kinds.push_back("tint");
        else if (dynamic_cast<UdxMappingFilter *>(d))
            kinds.push_back("mapping");
        else if (dynamic_cast<UdxTransformFilter *>(d))
            kinds.push_back("transform");
        else if (dynamic_cast<UdxComplexFillFilter *>(d))
            kinds.push_back("complexfill");
        else if (dynamic_cast<UdxRecordingFilter *>(d))
            kinds.push_back("recording");
        else if (dynamic_cast<UdxReplayFilter *>(d))
            kinds.push_back("replay");
        else
            kinds.push_back("device");
    }
    return kinds;
}

}  // namespace udxtest
