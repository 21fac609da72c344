// Routes of the model conversions: ClrConvert for any pair, the context conversion
// for the device targets, and the row conversion for the output paths.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrink.h"

namespace {

// The ink's stored colour with the tint applied.
void ResolveSpot(ClrColor *ink, const ClrColor *spot) {
    // An ink that can't be found comes back as RGB black, so there is a usable colour here in any
    // case.
    InkGetColor(ClrGetShort(spot, 0), ink);
    const int tint = static_cast<uint16_t>(ClrGetShort(spot, 2));
    if (tint == 100) return;
    if (ink->model == CLR_RGB) {
        // RGB is tinted towards white by scaling the distance from 255: a component of 55 at 50
        // per cent becomes 255 - 200 * 50 / 100 = 155.
        for (int i = 0; i < 3; ++i) ink->comp[i] = static_cast<uint8_t>(255 - (255 - ink->comp[i]) * tint / 100);
    } else if (ink->model == CLR_CMYK_PERCENT) {
        // Ink percentages scale directly, so 80 at a tint of 50 becomes 40, and the result is held
        // at 100.
        for (uint8_t &c : ink->comp) c = static_cast<uint8_t>(std::min(c * tint / 100, 100));
    }
}

// One CMYK 0-255 pixel to RGB, writing only the model and the components.
void CmykPixelToRgb(ClrColor *result, const ClrColor *cmyk, CmsSettings *settings, bool display) {
    uint8_t rgb[4] = {};
    if (display) {
        // Runs the row conversion on a one-pixel image, so single colours and whole rows share the
        // same colour calculation.
        CmsCmykRowsToRgbDisplay(settings, rgb, cmyk->comp, 1, 1);
    } else {
        CmsCmykRowsToRgb(settings, rgb, cmyk->comp, 1, 1);
    }
    // Written after the conversion has read its source, so result and cmyk may be the same record.
    // The fourth component, paletteType and extra keep the caller's values.
    result->model = CLR_RGB;
    std::memcpy(result->comp, rgb, 3);
}

void RgbPixelToCmyk(ClrColor *result, const ClrColor *rgb, CmsSettings *settings) {
    // Copies the three components into a pixel with a zero fourth byte, so whatever the record
    // holds in comp[3] does not reach the conversion.
    uint8_t pixel[4] = {rgb->comp[0], rgb->comp[1], rgb->comp[2], 0};
    uint8_t cmyk[4] = {};
    CmsRgbRowsToCmyk(settings, cmyk, pixel, 1, 1);
    result->model = CLR_CMYK255;
    std::memcpy(result->comp, cmyk, 4);
}

ClrColor Registration() {
    ClrColor c = {CLR_REGISTRATION, 5, 0, {100, 100, 100, 100}};
    return c;
}

ClrColor FullCmykPercent() {
    ClrColor c = {CLR_CMYK_PERCENT, 5, 0, {100, 100, 100, 100}};
    return c;
}

// Source to RGB as ClrConvert's target 5 does; false when there is no route.
bool ToRgb(ClrColor *result, const ClrColor *source) {
    // A scratch record for the 0-255 form of the CMYK percentages, which keeps the source
    // unchanged.
    ClrColor work = *source;
    switch (source->model) {
    case CLR_CMYK_PERCENT:
        ClrCmykPercentTo255(&work, source);
        // No settings are passed on this route, whereas ClrConvertCore hands over those of its
        // caller.
        CmykPixelToRgb(result, &work, nullptr, false);
        return true;
    case CLR_CMYK255: CmykPixelToRgb(result, source, nullptr, false); return true;
    case CLR_CMY: ClrCmyToRgb(result, source); return true;
    case CLR_RGB: *result = *source; return true;
    case CLR_HSB: ClrHsbToRgb(result, source); return true;
    case CLR_HLS: ClrHlsToRgb(result, source); return true;
    case CLR_BLACKWHITE: ClrBlackWhiteToRgb(result, source); return true;
    case CLR_GREY: ClrGreyToRgb(result, source); return true;
    case CLR_YIQ: ClrYiqToRgb(result, source); return true;
    case CLR_LAB: ClrLabToRgb(result, source); return true;
    // Registration means all the inks at once, so it is converted as 100 per cent of each of the
    // four.
    case CLR_REGISTRATION: {
        const ClrColor full = FullCmykPercent();
        ClrCmykPercentTo255(&work, &full);
        CmykPixelToRgb(result, &work, nullptr, false);
        return true;
    }
    // Spot colours end here as well; ClrConvert replaces them with the ink's own colour before it
    // asks for RGB.
    default: return false;
    }
}

// The models reached from RGB alone; a record already in the model is taken as it is.
const struct {
    int model;
    void (*fromRgb)(ClrColor *result, const ClrColor *source);
} kFromRgbOnly[] = {
    {CLR_CMY, ClrRgbToCmy}, {CLR_HSB, ClrRgbToHsb}, {CLR_HLS, ClrRgbToHls},
    {CLR_YIQ, ClrRgbToYiq}, {CLR_LAB, ClrRgbToLab},
};

}  // namespace

void ClrConvert(ClrColor *result, int target, const ClrColor *source) {
    // The spot is replaced by its tinted catalogue colour and the conversion starts again. The
    // catalogue stores only RGB and CMYK percentages, so this happens once at most.
    if (source->model == CLR_SPOT && target != CLR_SPOT) {
        ClrColor ink;
        ResolveSpot(&ink, source);
        return ClrConvert(result, target, &ink);
    }
    ClrColor rgb = {};
    switch (target) {
    case CLR_SPOT:
        if (source->model == CLR_SPOT) return;
        // The nearest-ink search compares RGB components, so every other model has to become RGB
        // first. A source without a route leaves the result unwritten.
        if (source->model == CLR_RGB) {
            InkFindNearest(result, source);
        } else if (ToRgb(&rgb, source)) {
            InkFindNearest(result, &rgb);
        }
        return;
    case CLR_CMYK_PERCENT:
        if (source->model == CLR_CMYK_PERCENT) {
            *result = *source;
        } else if (source->model == CLR_REGISTRATION) {
            *result = FullCmykPercent();
        } else {
            // Percentages are made from the 0-255 form and scaled in place, so a CMYK255 source is
            // rescaled directly without a detour through RGB.
            ClrConvert(result, CLR_CMYK255, source);
            if (result->model == CLR_CMYK255) ClrCmyk255ToPercent(result, result);
        }
        return;
    case CLR_CMYK255:
        if (source->model == CLR_CMYK_PERCENT) {
            ClrCmykPercentTo255(result, source);
        } else if (source->model == CLR_CMYK255) {
            *result = *source;
        } else if (source->model == CLR_RGB) {
            // RGB is the only model with a conversion of its own into CMYK; the remaining ones go
            // through ToRgb first.
            RgbPixelToCmyk(result, source, nullptr);
        } else if (source->model == CLR_REGISTRATION) {
            // As the system has always answered: 1, not 255.
            const ClrColor c = {CLR_CMYK255, 5, 0, {1, 1, 1, 1}};
            *result = c;
        } else if (ToRgb(&rgb, source)) {
            RgbPixelToCmyk(result, &rgb, nullptr);
        }
        return;
    case CLR_RGB:
        // Converted into a local record, so the result stays as it was when the source has no
        // route.
        if (ToRgb(&rgb, source)) {
            if (source->model == CLR_CMYK_PERCENT || source->model == CLR_CMYK255) {
                // The row conversions set only the model and the components.
                result->model = CLR_RGB;
                std::memcpy(result->comp, rgb.comp, 3);
            } else {
                *result = rgb;
            }
        }
        return;
    case CLR_BLACKWHITE:
        if (source->model == CLR_BLACKWHITE) {
            *result = *source;
        } else {
            // Through grey; a source with no way there leaves the result as it was.
            ClrColor grey = {};
            ClrConvert(&grey, CLR_GREY, source);
            if (grey.model == CLR_GREY) ClrGreyToBlackWhite(result, &grey);
        }
        return;
    case CLR_GREY:
        if (source->model == CLR_GREY) {
            *result = *source;
        } else if (source->model == CLR_HSB) {
            // HSB and black-and-white have direct conversions to grey and skip the RGB step that
            // the others take.
            ClrHsbToGrey(result, source);
        } else if (source->model == CLR_BLACKWHITE) {
            ClrBlackWhiteToGrey(result, source);
        } else if (ToRgb(&rgb, source)) {
            ClrRgbToGrey(result, &rgb);
        }
        return;
    // The source plays no part: the registration colour is the same for every input.
    case CLR_REGISTRATION: *result = Registration(); return;
    default:
        // The models reached from RGB alone: looked up after the switch's own, so that the
        // common targets pay nothing for them.
        for (const auto &route : kFromRgbOnly) {
            if (route.model != target) continue;
            if (source->model == target) {
                *result = *source;
            } else if (ToRgb(&rgb, source)) {
                route.fromRgb(result, &rgb);
            }
            return;
        }
        return;
    }
}

namespace {

bool ContextInfo(PalContext *context, ClrContextInfo *info) { return ClrQueryContext(context, info) != 0; }

}  // namespace

// Chooses the settings and the effective target from the context, then leaves the work to
// ClrConvertCore. When the context can't be queried, the default settings and the target as given
// are used.
int ClrConvertInContext(PalContext *context, ClrColor *result, int target, const ClrColor *source) {
    ClrContextInfo info = {};
    CmsSettings *settings = CmsGetDefaultSettings();
    if (ContextInfo(context, &info)) {
        settings = info.settings;
        // Output targets ignore the context's own settings: they use the separations settings when
        // the context asks for separations, else the defaults.
        if (target == CLR_TARGET_OUTPUT_RGB || target == CLR_TARGET_OUTPUT_CMYK) {
            settings = info.useSeparations ? CmsGetSeparationsSettings() : CmsGetDefaultSettings();
        }
        // The logical palette already stands for the display.
        if (target == CLR_TARGET_DISPLAY_RGB && info.paletteDisplay) target = CLR_RGB;
    }
    return ClrConvertCore(result, settings, target, source);
}

// Works in two halves: the source becomes RGB in work, and work becomes the target model. Returns
// 0 for an unknown source model with the result untouched, or for an unknown target with its
// header already reset. Result and source must be separate records, because the display branch
// reads source->model after the result's model has been set.
int ClrConvertCore(ClrColor *result, CmsSettings *settings, int target, const ClrColor *source) {
    // CMYK percentages are already the form that CMYK output delivers, so they pass through
    // without a loss from RGB and back.
    if (source->model == target || (source->model == CLR_CMYK_PERCENT && target == CLR_TARGET_OUTPUT_CMYK)) {
        *result = *source;
        return 1;
    }
    ClrColor work;
    // The CMYK routes write only the model and three components, so the rest of work must be
    // defined beforehand.
    ClrInitRgbBlack(&work);
    work.comp[3] = 0;
    const bool display = target == CLR_TARGET_DISPLAY_RGB;
    ClrColor cmyk;
    switch (source->model) {
    case CLR_SPOT: {
        ClrColor ink;
        ResolveSpot(&ink, source);
        // Starts again with the ink's real colour, so the shortcuts and the display handling see
        // RGB or CMYK rather than a spot.
        return ClrConvertCore(result, settings, target, &ink);
    }
    case CLR_CMYK_PERCENT:
        ClrCmykPercentTo255(&cmyk, source);
        CmykPixelToRgb(&work, &cmyk, settings, display);
        break;
    case CLR_CMYK255: CmykPixelToRgb(&work, source, settings, display); break;
    case CLR_CMY:
    case CLR_HSB:
    case CLR_HLS:
    case CLR_BLACKWHITE:
    case CLR_GREY:
    case CLR_YIQ:
    case CLR_LAB:
    case CLR_RGB: ToRgb(&work, source); break;
    case CLR_REGISTRATION: {
        // Kept as registration for CMYK output instead of being turned into ordinary ink
        // percentages; for other targets it becomes full CMYK below.
        if (target == CLR_TARGET_OUTPUT_CMYK) {
            *result = Registration();
            return 1;
        }
        const ClrColor full = FullCmykPercent();
        ClrCmykPercentTo255(&cmyk, &full);
        CmykPixelToRgb(&work, &cmyk, settings, display);
        break;
    }
    default: return 0;
    }
    // Resets the header because several of the conversions below fill in only the model and the
    // components.
    result->model = 0;
    result->paletteType = 5;
    result->extra = 0;
    switch (target) {
    case CLR_CMYK_PERCENT:
    case CLR_TARGET_OUTPUT_CMYK:
        // A CMYK255 source reaches this point through RGB as well, unlike in ClrConvert, so its
        // values can differ from a plain rescaling.
        RgbPixelToCmyk(result, &work, settings);
        ClrCmyk255ToPercent(result, result);
        break;
    case CLR_CMYK255: RgbPixelToCmyk(result, &work, settings); break;
    case CLR_CMY: ClrRgbToCmy(result, &work); break;
    case CLR_RGB:
        result->model = CLR_RGB;
        std::memcpy(result->comp, work.comp, 3);
        break;
    case CLR_HSB: ClrRgbToHsb(result, &work); break;
    case CLR_HLS: ClrRgbToHls(result, &work); break;
    case CLR_BLACKWHITE: {
        ClrColor grey;
        ClrRgbToGrey(&grey, &work);
        ClrGreyToBlackWhite(result, &grey);
        break;
    }
    case CLR_GREY: ClrRgbToGrey(result, &work); break;
    case CLR_YIQ: ClrRgbToYiq(result, &work); break;
    case CLR_LAB: ClrRgbToLab(result, &work); break;
    case CLR_REGISTRATION: *result = Registration(); break;
    case CLR_TARGET_OUTPUT_RGB: {
        // Model 0 stays: the components are device values, not a colour of their own.
        uint8_t pixel[4] = {work.comp[0], work.comp[1], work.comp[2], 0};
        CmsRgbToOutputRgb(settings, result->comp, pixel, 1, 1);
        break;
    }
    case CLR_TARGET_DISPLAY_RGB: {
        result->model = CLR_RGB;
        uint8_t pixel[4] = {work.comp[0], work.comp[1], work.comp[2], 0};
        // Starts as a copy of the RGB pixel, which is the answer when no display conversion
        // follows.
        uint8_t out[4] = {pixel[0], pixel[1], pixel[2], 0};
        // CMYK sources were already converted for the display on their way into work; a second
        // pass would apply the display correction twice.
        if (source->model != CLR_CMYK_PERCENT && source->model != CLR_CMYK255) {
            // Proofing applies only when there are settings and displayProof is 1;
            // CmsProfileProofKind then decides between the two proof conversions.
            if (settings == nullptr || settings->displayProof != 1) {
                CmsRgbToDisplayRgb(settings, out, pixel, 1, 1);
            } else if (CmsProfileProofKind()) {
                CmsRgbToProofRgb(settings, out, pixel, 1, 1);
            } else {
                CmsRgbToProofRgbGamut(settings, out, pixel, 1, 1);
            }
        }
        std::memcpy(result->comp, out, 3);
        break;
    }
    default: return 0;
    }
    return 1;
}

// Converts whole images, and only from CMYK 0-255 or RGB; any other source model, an unsupported
// target or an empty size gives 0. RGB rows take CmsRgbStride(width) bytes each, CMYK rows four
// bytes per pixel.
int ClrConvertRows(PalContext *context, uint8_t *destination, int sourceModel, const uint8_t *source,
                   int targetKind, int width, int rows) {
    if (width <= 0 || rows <= 0) return 0;
    ClrContextInfo info = {};
    CmsSettings *settings = CmsGetDefaultSettings();
    // These hold when the context can't be queried: RGB output is still converted for the device,
    // and the display is not treated as palette-based.
    int useSeparations = 1, paletteDisplay = 0;
    if (ContextInfo(context, &info)) {
        settings = info.settings;
        useSeparations = info.useSeparations;
        paletteDisplay = info.paletteDisplay;
    }
    const bool output = targetKind == CLR_TARGET_OUTPUT_RGB || targetKind == CLR_TARGET_OUTPUT_CMYK;
    int savedIntent = -1;
    if (output) {
        if (useSeparations && context != nullptr && CmsGetSeparationsSettings() != nullptr) {
            settings = CmsGetSeparationsSettings();
            // The separations settings are shared, so the intent is changed for this call only and
            // put back at the end. Until then nothing may return early or point settings
            // elsewhere, which is why unsupported targets just set result to 0.
            savedIntent = settings->intent;
            settings->intent = 1;
        } else {
            settings = CmsGetDefaultSettings();
        }
    }
    const size_t rgbBytes = static_cast<size_t>(CmsRgbStride(width)) * rows;
    // Widened to size_t before multiplying, so a large image doesn't overflow an int. Ten pixels
    // by three rows make 120 bytes.
    const size_t cmykBytes = static_cast<size_t>(4) * width * rows;
    int result = 1;
    if (sourceModel == CLR_CMYK255) {
        switch (targetKind) {
        case CLR_CMYK255:
        case CLR_TARGET_OUTPUT_CMYK:
            // Nothing to do when converting in place; memmove also copes with buffers that partly
            // overlap.
            if (destination != source) std::memmove(destination, source, cmykBytes);
            break;
        case CLR_RGB: CmsCmykRowsToRgb(settings, destination, source, width, rows); break;
        case CLR_TARGET_OUTPUT_RGB:
            CmsCmykRowsToRgb(settings, destination, source, width, rows);
            // Second step of the same conversion, run in place on the RGB rows just written to the
            // destination. Without separations the plain RGB rows are the result.
            if (useSeparations) CmsRgbToOutputRgb(settings, destination, destination, width, rows);
            break;
        case CLR_TARGET_DISPLAY_RGB:
            // Plain RGB for a palette display, the same rule by which ClrConvertInContext changes
            // the display target to CLR_RGB.
            if (paletteDisplay) {
                CmsCmykRowsToRgb(settings, destination, source, width, rows);
            } else {
                CmsCmykRowsToRgbDisplay(settings, destination, source, width, rows);
            }
            break;
        default: result = 0; break;
        }
    } else if (sourceModel == CLR_RGB) {
        switch (targetKind) {
        case CLR_CMYK255:
        case CLR_TARGET_OUTPUT_CMYK: CmsRgbRowsToCmyk(settings, destination, source, width, rows); break;
        case CLR_RGB:
            if (destination != source) std::memmove(destination, source, rgbBytes);
            break;
        case CLR_TARGET_OUTPUT_RGB:
            if (useSeparations) {
                CmsRgbToOutputRgb(settings, destination, source, width, rows);
            } else if (destination != source) {
                std::memmove(destination, source, rgbBytes);
            }
            break;
        case CLR_TARGET_DISPLAY_RGB:
            if (paletteDisplay) {
                if (destination != source) std::memmove(destination, source, rgbBytes);
            } else {
                CmsRgbToDisplayRgb(settings, destination, source, width, rows);
            }
            break;
        default: result = 0; break;
        }
    } else {
        result = 0;
    }
    // A value of -1 means the intent was never changed.
    if (savedIntent >= 0) settings->intent = savedIntent;
    return result;
}
