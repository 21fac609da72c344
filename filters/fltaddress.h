/* Pointers in the 32-bit address fields of the filter records and tables, for the filter
 * library and the dialogs that read its records. */
#ifndef NORVA_FILTERS_FLTADDRESS_H
#define NORVA_FILTERS_FLTADDRESS_H

#include <cstdint>

template <typename T>
T *FltAt(uint32_t address) {
    return reinterpret_cast<T *>(static_cast<uintptr_t>(address));
}

/* Data or a function. */
template <typename T>
uint32_t FltAddress(T *pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

#endif
