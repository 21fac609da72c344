/* Resource ids of the resource library "davevev.dll".
 * One list for every subsystem: an id never changes meaning. Each block names the
 * part of the program that loads it. */
#ifndef NORVA_RESOURCE_H
#define NORVA_RESOURCE_H

/* Version block of the library itself. */
#define IDV_DAVEVEV_VERSION 1

#endif
