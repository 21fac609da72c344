/* Graphic text objects: the text environment they lay out and draw their text in. */
#ifndef NORVA_OBJECTS_GEOTEXT_H
#define NORVA_OBJECTS_GEOTEXT_H

struct WTextEnvironment;

class WGeoText {
public:
    /* Sets the environment; null makes one of the objects' own on the first call. */
    static void InitTextEnvironment(WTextEnvironment *environment);
    /* Destroys the environment made for the objects themselves. */
    static void ExitTextEnvironment();
};

#endif
