/* The PostScript device class. Its output is not written yet: it cannot be opened,
 * and every other slot does nothing. */
#include "../zrint.h"

namespace {
int Open(int32_t, int32_t, int32_t) { return 0; }
void Instance(int32_t) {}
void Client(ZrClientRecord *) {}
void Nothing(void) {}
void Queue(int32_t, const ZrEventArgs *) {}
int Wait(ZrClientRecord **, int16_t *, int16_t *, int32_t) { return ZR_EV_NONE; }
int Text(DlState *, int32_t, const uint16_t *, int32_t) { return 0; }
int Metric(DlState *, int32_t, int32_t) { return 0; }
void StateInt(DlState *, int32_t) {}
void ClientInt(ZrClientRecord *, int32_t) {}
void State(DlState *) {}
int ClientResult(ZrClientRecord *) { return 0; }
int Attach(ZrClientRecord *, HWND) { return 0; }
int Window(int32_t) { return 0; }
int Colour(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int Pattern(DlState *, int32_t, int32_t, int32_t) { return 0; }
void Points(DlState *, int32_t, const int16_t *) {}
void Styled(DlState *, int32_t, const int16_t *, const ZrLineLayer *) {}
void Box(DlState *, int32_t, int32_t, int32_t, int32_t) {}
void ClientBox(ZrClientRecord *, int32_t, int32_t, int32_t, int32_t) {}
ZrSavedArea *Save(ZrClientRecord *, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
ZrSavedArea *Area(ZrClientRecord *, ZrSavedArea *) { return nullptr; }
}  // namespace

const ZrDeviceOps zr_postscript_ops = {
    Open,   Instance,    Client, Nothing, Queue,  Wait,         Text,   Metric, StateInt, ClientInt,
    State,  ClientResult, Attach, Window, Client, ClientResult, Client, Colour, Pattern,  Points,
    Styled, Box,         Points, Client,  ClientBox, State,     Save,   Area,   Area,     State,
};
